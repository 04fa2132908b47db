// The fast model's steps on eight 32-bit elements at once, shared by the
// AVX2 lane kernel (lanes_avx2.cpp) and the AVX2 reverse-complement pass
// (learn_avx2.cpp): the group hash, the test that eight slots differ, and
// the count update.  Each is the scalar function of bases_fast.h, element
// by element; forced inline, so their constants leave the callers' loops.
#pragma once

#include "common/arch.h"

#ifdef TESSALOOM_X86
#include "fastq/bases_fast.h"
#include "rans16/x86/target.h"

namespace tessaloom::fastq {

// fast_group of prefixes already masked to the order's 2 (order - 2) bits
// (at most 28).  The multiplicative hash keeps bits 64-g.. of
// (prefix + 1) * K mod 2^64: only the product's high half, which is
// (prefix + 1) * K_lo's high word plus the low word of (prefix + 1) * K_hi,
// since prefix + 1 < 2^29.  `shift` holds 32 - group_bits.
TL_INLINE_AVX2 __m256i fast_group_avx2(__m256i prefix, bool hashed, __m128i shift) {
    if (!hashed) return prefix;
    const __m256i q = _mm256_add_epi32(prefix, _mm256_set1_epi32(1));
    const __m256i k_lo = _mm256_set1_epi64x(0x7F4A7C15), k_hi = _mm256_set1_epi32(int(0x9E3779B9u));
    const __m256i even = _mm256_mul_epu32(q, k_lo);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(q, 32), k_lo);
    const __m256i high = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    return _mm256_srl_epi32(_mm256_add_epi32(high, _mm256_mullo_epi32(q, k_hi)), shift);
}

// Whether the eight elements are pairwise different: every pair is some
// element and its neighbour 1 to 4 places on (rotations 5 to 7 repeat them).
TL_INLINE_AVX2 bool fast_all_differ_avx2(__m256i x) {
    const __m256i rot1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0), rot2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1);
    const __m256i rot3 = _mm256_setr_epi32(3, 4, 5, 6, 7, 0, 1, 2), rot4 = _mm256_setr_epi32(4, 5, 6, 7, 0, 1, 2, 3);
    const __m256i same = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot1)),
                                                         _mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot2))),
                                         _mm256_or_si256(_mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot3)),
                                                         _mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot4))));
    return _mm256_testz_si256(same, same) != 0;
}

// fast_update: the slots `counts` after base s, whose count `count` sits at
// bit `shift` (8 s), with the halving where the step would pass 255.
TL_INLINE_AVX2 __m256i fast_update_avx2(__m256i counts, __m256i count, __m256i shift) {
    const __m256i two = _mm256_set1_epi32(int(FAST_STEP));
    const __m256i step = _mm256_add_epi32(two, _mm256_srli_epi32(count, FAST_STEP_SHIFT));
    const __m256i halve = _mm256_cmpgt_epi32(_mm256_add_epi32(count, step), _mm256_set1_epi32(int(FAST_COUNT_MAX)));
    const __m256i halved = _mm256_and_si256(_mm256_srli_epi32(counts, 1), _mm256_set1_epi32(0x7F7F7F7F));
    const __m256i halved_step = _mm256_add_epi32(two, _mm256_srli_epi32(count, FAST_STEP_SHIFT + 1));
    return _mm256_add_epi32(_mm256_blendv_epi8(counts, halved, halve),
                            _mm256_sllv_epi32(_mm256_blendv_epi8(step, halved_step, halve), shift));
}

}  // namespace tessaloom::fastq

#endif  // TESSALOOM_X86
