// SSE2 forms of the decoder tables' group fills (rans16/dec_tables.cpp, which
// includes this header under TESSALOOM_X86_SSE2): SSE2 is in the instruction
// set of the whole build there (common/arch.h), so these are plain inline
// functions of the portable table building, which every decoder (scalar or
// vector) runs, with no attribute and no run-time choice.  Compilers do not
// find these forms of the portable loops on their own.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace tessaloom::x86 {

// Packed entries base + (k << 8) for k = 0 .. 8 groups - 1 at dst: per group
// two 4-entry vectors, stepped by 8 << 8 from one group to the next.
// Returns the entries written, 8 groups.
inline __attribute__((always_inline)) uint32_t fill_packed_groups(uint32_t *dst, uint32_t base, uint32_t groups) {
    __m128i a = _mm_add_epi32(_mm_set1_epi32(int(base)), _mm_setr_epi32(0, 0x100, 0x200, 0x300));
    __m128i b = _mm_add_epi32(a, _mm_set1_epi32(0x400));
    const __m128i step = _mm_set1_epi32(0x800);
    uint32_t k = 0;
    for (uint32_t g = 0; g < groups; g++, k += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k + 4), b);
        a = _mm_add_epi32(a, step);
        b = _mm_add_epi32(b, step);
    }
    return k;
}

// freq[k] = f and offset[k] = k for k = 0 .. 8 groups - 1, a group of eight
// 16-bit entries per store (k < 2^16: a row has at most 4096 slots).
// Returns the entries written, 8 groups.
inline __attribute__((always_inline)) uint32_t fill_freq_offset_groups(uint16_t *freq, uint16_t *offset,
                                                                       uint32_t f, uint32_t groups) {
    const __m128i fv = _mm_set1_epi16(short(f)), step = _mm_set1_epi16(8);
    __m128i off = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    uint32_t k = 0;
    for (uint32_t g = 0; g < groups; g++, k += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(freq + k), fv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(offset + k), off);
        off = _mm_add_epi16(off, step);
    }
    return k;
}

}  // namespace tessaloom::x86
