// SSE2 forms of the adaptive model's block arithmetic (range/adaptive_model.h,
// which includes this header under TESSALOOM_X86_SSE2): the sum within a
// block and the decoder's search, for the cumulative frequencies, and the
// encoder's addition of a step row to its kept sums.  SSE2 is in the
// instruction set of the whole build there (common/arch.h), so no run-time
// selection is needed.
//
// All work on eight 16-bit values at a time with wrapping 16-bit
// arithmetic.  That is exact here: every sum they form is the sum of some
// entries of one model, hence at most total <= MODEL_MAX_FREQ < 2^16 (the
// model keeps zeros, not guards, behind its last active entry, so a block
// read past it adds nothing).  Each block read stays inside the model's
// slot array, which has room for eight slots beyond its last entry.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace tessaloom::x86 {

// sums[k] += row[k] for k < n, n a multiple of 8, a block of eight at a
// time; row is 16-byte aligned (the step tables are), sums need not be.
inline void sums_add(uint16_t *sums, const uint16_t *row, uint32_t n) {
    for (uint32_t b = 0; b < n; b += 8) {
        __m128i *const f = reinterpret_cast<__m128i *>(sums + b);
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(row + b));
        _mm_storeu_si128(f, _mm_add_epi16(_mm_loadu_si128(f), a));
    }
}

// Sum of f[0 .. n) for n < 8: one block, masked, added across; no branch,
// whichever lane the symbol sits in.
inline uint32_t freq_sum_lanes(const uint16_t *f, uint32_t n) {
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i keep = _mm_cmplt_epi16(lane, _mm_set1_epi16(int16_t(n)));
    __m128i acc = _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i *>(f)));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 4));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 2));
    return uint32_t(_mm_cvtsi128_si32(acc)) & 0xFFFFu;
}

// The decoder's search: the first index i with f[0] + ... + f[i] > c, and
// in *cum the sum before it.  Requires c < f[0] + ... + f[last], so that an
// answer exists.  Per block of eight: an inclusive prefix sum (three
// shift-adds, computed from the model alone, so it overlaps the divisions
// that produce c), one unsigned compare with c (saturating subtraction is
// zero exactly where prefix <= c), and a mask whose trailing ones count the
// entries passed.  No branch depends on where in the block the answer lies.
inline uint32_t freq_search(const uint16_t *f, uint32_t c, uint32_t *cum) {
    const __m128i target = _mm_set1_epi16(int16_t(c));
    const __m128i zero = _mm_setzero_si128();
    __m128i base = zero;  // sum of the blocks before, in every lane
    for (uint32_t at = 0;; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f + at));
        __m128i x = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi16(x, base);
        const uint32_t passed =
            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(x, target), zero)));
        if (passed != 0xFFFFu) {
            const uint32_t lane = uint32_t(__builtin_ctz(~passed)) >> 1;
            alignas(16) uint16_t before[8];
            _mm_store_si128(reinterpret_cast<__m128i *>(before), _mm_sub_epi16(x, v));
            *cum = before[lane];
            return at + lane;
        }
        base = _mm_shufflehi_epi16(x, 0xFF);
        base = _mm_unpackhi_epi64(base, base);
    }
}

}  // namespace tessaloom::x86
