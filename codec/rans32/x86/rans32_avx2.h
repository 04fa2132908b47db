// AVX2 building blocks of the early 32-way codec: eight lanes per 256-bit
// register, four registers for the 32 lanes.  Everything here is compiled
// for AVX2 through function attributes only, so the program still starts on
// processors without it and calls these only where the selection
// (rans32_kernels.h) has found AVX2.
#pragma once

#include "common/arch.h"

#ifdef TESSALOOM_X86

#include <immintrin.h>

#include <cstdint>

#include "rans32/rans32_core.h"

#define RANS32_AVX2 __attribute__((target("avx2,popcnt")))

namespace rans32 {

// The two 256-row permutation tables, indexed by the 8-bit mask m of the
// lanes of a group that renormalise.
//   Decoder: lane i takes word number popcount(m & ((1 << i) - 1)) of the
//   words at the read position.
//   Encoder: the renormalising lanes, in lane order, move to the top
//   positions 8 - popcount(m) .. 7 of an eight-word store that ends at the
//   write position; the other positions are don't-cares (0).
struct PermTables {
    uint8_t dec[256][8];
    uint8_t enc[256][8];
};

constexpr int popcount8(unsigned m) {
    int c = 0;
    for (; m; m &= m - 1) c++;
    return c;
}

constexpr PermTables make_perm_tables() {
    PermTables t{};
    for (unsigned m = 0; m < 256; m++) {
        int top = 8 - popcount8(m);
        for (unsigned i = 0; i < 8; i++) {
            t.dec[m][i] = uint8_t(popcount8(m & ((1u << i) - 1)));
            if (m >> i & 1) t.enc[m][top++] = uint8_t(i);
        }
    }
    return t;
}

inline constexpr PermTables kPerm = make_perm_tables();

RANS32_AVX2 inline __m256i perm_row(const uint8_t row[8]) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row)));
}

// The records of eight lanes, transposed into one register per field.
struct Coders8 {
    __m256i limit, recip, bias, cf_shift;
};

// Loads eight records (lane i uses r[i]) with 16-byte loads and an 8 x 4
// transpose; cheaper than four gathers on processors with slow gathers.
RANS32_AVX2 inline __m256i load_pair(const SymbolCoder *lo, const SymbolCoder *hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

RANS32_AVX2 inline Coders8 load_coders(const SymbolCoder *const r[8]) {
    const __m256i a = load_pair(r[0], r[4]), b = load_pair(r[1], r[5]);
    const __m256i c = load_pair(r[2], r[6]), d = load_pair(r[3], r[7]);
    const __m256i ab_lo = _mm256_unpacklo_epi32(a, b), ab_hi = _mm256_unpackhi_epi32(a, b);
    const __m256i cd_lo = _mm256_unpacklo_epi32(c, d), cd_hi = _mm256_unpackhi_epi32(c, d);
    return {_mm256_unpacklo_epi64(ab_lo, cd_lo), _mm256_unpackhi_epi64(ab_lo, cd_lo),
            _mm256_unpacklo_epi64(ab_hi, cd_hi), _mm256_unpackhi_epi64(ab_hi, cd_hi)};
}

// Encoder step for eight lanes.  States and thresholds are below 2^31, so
// the signed compare is exact.
RANS32_AVX2 inline __m256i enc_group(__m256i x, const Coders8 &c, uint8_t **pp) {
    const __m256i shed = _mm256_cmpgt_epi32(x, c.limit);
    const unsigned m = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(shed)));
    // Words of the shedding lanes, packed to the top of eight 16-bit slots.
    __m256i words = _mm256_and_si256(x, _mm256_set1_epi32(0xFFFF));
    words = _mm256_permutevar8x32_epi32(words, perm_row(kPerm.enc[m]));
    words = _mm256_packus_epi32(words, words);      // 0..3 0..3 | 4..7 4..7
    words = _mm256_permute4x64_epi64(words, 0x08);  // 0..7 in the low half
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*pp - 16), _mm256_castsi256_si128(words));
    *pp -= 2 * _mm_popcnt_u32(m);
    x = _mm256_blendv_epi8(x, _mm256_srli_epi32(x, 16), shed);

    // q = (x * recip) >> recip_shift with recip_shift >= 32: the high halves
    // of the 64-bit products, shifted by recip_shift - 32.
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, c.recip), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(c.recip, 32));
    const __m256i hi = _mm256_blend_epi32(even, odd, 0xAA);
    const __m256i shift = _mm256_sub_epi32(_mm256_srli_epi32(c.cf_shift, 16), _mm256_set1_epi32(32));
    const __m256i q = _mm256_srlv_epi32(hi, shift);
    const __m256i comp = _mm256_and_si256(c.cf_shift, _mm256_set1_epi32(0xFFFF));
    return _mm256_add_epi32(_mm256_add_epi32(x, c.bias), _mm256_mullo_epi32(q, comp));
}

// Decoder renormalisation for eight lanes: the lanes below L take the next
// words in lane order.  Reads 16 bytes at *w, which the caller guarantees.
// Hostile states may reach 2^32 - 1, so the compare is unsigned.
RANS32_AVX2 inline __m256i dec_refill(__m256i x, const uint8_t **w) {
    const __m256i low = _mm256_cmpeq_epi32(_mm256_min_epu32(x, _mm256_set1_epi32(L - 1)), x);
    const unsigned m = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(low)));
    const __m256i words =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(*w)));
    const __m256i mine = _mm256_permutevar8x32_epi32(words, perm_row(kPerm.dec[m]));
    *w += 2 * _mm_popcnt_u32(m);
    return _mm256_blendv_epi8(x, _mm256_or_si256(_mm256_slli_epi32(x, 16), mine), low);
}

// Decoder step for eight lanes from gathered slot entries
// e = (f << (bits + 8)) | (offset << 8) | symbol.
template <unsigned Bits>
RANS32_AVX2 inline __m256i dec_step(__m256i x, __m256i e) {
    const __m256i f = _mm256_srli_epi32(e, Bits + 8);
    const __m256i o = _mm256_and_si256(_mm256_srli_epi32(e, 8), _mm256_set1_epi32((1 << Bits) - 1));
    return _mm256_add_epi32(_mm256_mullo_epi32(f, _mm256_srli_epi32(x, Bits)), o);
}

// The low bytes of four groups' lanes as 32 bytes in lane order.
RANS32_AVX2 inline __m256i pack_symbols(__m256i s0, __m256i s1, __m256i s2, __m256i s3) {
    const __m256i mask = _mm256_set1_epi32(0xFF);
    const __m256i a = _mm256_packus_epi32(_mm256_and_si256(s0, mask), _mm256_and_si256(s1, mask));
    const __m256i b = _mm256_packus_epi32(_mm256_and_si256(s2, mask), _mm256_and_si256(s3, mask));
    const __m256i c = _mm256_packus_epi16(a, b);  // 4-byte runs: s0 s1 s2 s3 | s0 s1 s2 s3
    return _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

RANS32_AVX2 inline void load_lanes(const uint32_t x[LANES], __m256i v[4]) {
    for (int g = 0; g < 4; g++) v[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 8 * g));
}

RANS32_AVX2 inline void store_lanes(const __m256i v[4], uint32_t x[LANES]) {
    for (int g = 0; g < 4; g++) _mm256_storeu_si256(reinterpret_cast<__m256i *>(x + 8 * g), v[g]);
}

// Stores the four groups' lanes below p (flush()'s layout); returns the
// address of the states.
RANS32_AVX2 inline uint8_t *flush_lanes(uint8_t *p, const __m256i v[4]) {
    uint32_t x[LANES];
    store_lanes(v, x);
    flush(&p, x);
    return p;
}

}  // namespace rans32

#endif
