// The fast model's eight decoding lanes in AVX2 registers (lanes_vector.h).
//
// One 32-bit element per lane.  A round, for all lanes at once:
//  - the slot: (group << 4) | (hist & 15); the round stops the kernel if
//    two lanes share one (every pair is compared through four rotations);
//  - the group of the context two bases on, from the history
//    (fast_avx2.h); each lane's group is fetched ahead as the scalar
//    decoder fetches it;
//  - the four counts gathered, their running sums and r = range / total:
//    in double precision, exact here (range < 2^32 and total <= 1024, so
//    the quotient's rounding error stays below 2^-21, less than any
//    fraction a true quotient can have short of the next integer);
//  - the base from three unsigned comparisons, the interval's start by
//    blends, the new range r * (count + 1), the damage test of the total;
//  - renormalisation: 0 to 3 bytes, counted from the range, taken at once
//    from a 4-byte big-endian load at the lane's offset;
//  - the count update (with the halving when it would pass 255), and the
//    slots written back, which is safe in any order once no two are one.
#include "fastq/lanes_vector.h"

#include "common/arch.h"

#ifdef TESSALOOM_FASTQ_AVX2
#include "fastq/x86/fast_avx2.h"

namespace tessaloom::fastq {

namespace {

TL_INLINE_AVX2 __m256i load8(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
TL_INLINE_AVX2 void store8(uint32_t *p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x); }
// a >= b, unsigned, as a mask
TL_INLINE_AVX2 __m256i at_least(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(_mm256_max_epu32(a, b), a); }
// a <= b, unsigned, as a mask
TL_INLINE_AVX2 __m256i at_most(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(_mm256_min_epu32(a, b), a); }

}  // namespace

TL_TARGET_AVX2 uint32_t fast_lanes_rounds_avx2(const FastModel &m, LaneVectors *v, const uint8_t *base,
                                               uint8_t *const *out, uint32_t rounds) {
    __m256i hist = load8(v->hist), next = load8(v->next), after = load8(v->after);
    __m256i code = load8(v->code), range = load8(v->range), in = load8(v->in);
    const __m256i end = load8(v->end);
    __m256i damaged = load8(v->damaged);

    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i low4 = _mm256_set1_epi32(15), low8 = _mm256_set1_epi32(0xFF);
    const __m256i prefix_mask = _mm256_set1_epi32(int(uint32_t(m.prefix_mask)));
    const __m128i group_shift = _mm_cvtsi32_si128(int(32 - m.group_bits));
    const __m256i sign = _mm256_set1_epi32(int(0x80000000u));
    const __m256d two31 = _mm256_set1_pd(2147483648.0);
    const __m256i below24 = _mm256_set1_epi32(0xFFFFFF), below16 = _mm256_set1_epi32(0xFFFF);
    const __m256i thirty_two = _mm256_set1_epi32(32);
    const __m256i big_endian = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                                6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const int *slots = reinterpret_cast<const int *>(m.slots);
    const int *bytes = reinterpret_cast<const int *>(base);
    alignas(32) uint32_t spot[FAST_VECTOR_LANES], value[FAST_VECTOR_LANES], base_of[FAST_VECTOR_LANES];
    alignas(32) uint32_t later_of[FAST_VECTOR_LANES];

    uint32_t i = 0;
    for (; i < rounds; i++) {
        const __m256i slot = _mm256_or_si256(_mm256_slli_epi32(next, 4), _mm256_and_si256(hist, low4));
        if (!fast_all_differ_avx2(slot)) break;

        const __m256i later = fast_group_avx2(_mm256_and_si256(hist, prefix_mask), m.hashed != 0, group_shift);
        _mm256_store_si256(reinterpret_cast<__m256i *>(later_of), later);
        for (uint32_t j = 0; j < FAST_VECTOR_LANES; j++) fast_prefetch(m.slots + (size_t(later_of[j]) << 4));

        const __m256i counts = _mm256_i32gather_epi32(slots, slot, 4);
        const __m256i f0 = _mm256_add_epi32(_mm256_and_si256(counts, low8), one);
        const __m256i f1 = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(counts, 8), low8), one);
        const __m256i f2 = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(counts, 16), low8), one);
        const __m256i f3 = _mm256_add_epi32(_mm256_srli_epi32(counts, 24), one);
        const __m256i cum2 = _mm256_add_epi32(f0, f1), cum3 = _mm256_add_epi32(cum2, f2);
        const __m256i total = _mm256_add_epi32(cum3, f3);

        const __m256i range_signed = _mm256_xor_si256(range, sign);
        const __m256d range_lo = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(range_signed)), two31);
        const __m256d range_hi = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(range_signed, 1)), two31);
        const __m128i r_lo = _mm256_cvttpd_epi32(
            _mm256_div_pd(range_lo, _mm256_cvtepi32_pd(_mm256_castsi256_si128(total))));
        const __m128i r_hi = _mm256_cvttpd_epi32(
            _mm256_div_pd(range_hi, _mm256_cvtepi32_pd(_mm256_extracti128_si256(total, 1))));
        const __m256i r = _mm256_inserti128_si256(_mm256_castsi128_si256(r_lo), r_hi, 1);

        const __m256i p1 = _mm256_mullo_epi32(f0, r), p2 = _mm256_mullo_epi32(cum2, r);
        const __m256i p3 = _mm256_mullo_epi32(cum3, r), pt = _mm256_mullo_epi32(total, r);
        const __m256i b1 = at_least(code, p1), b2 = at_least(code, p2), b3 = at_least(code, p3);
        damaged = _mm256_or_si256(damaged, at_least(code, pt));
        const __m256i s = _mm256_sub_epi32(zero, _mm256_add_epi32(_mm256_add_epi32(b1, b2), b3));
        __m256i start = _mm256_and_si256(b1, p1);
        start = _mm256_blendv_epi8(start, p2, b2);
        start = _mm256_blendv_epi8(start, p3, b3);
        const __m256i shift = _mm256_slli_epi32(s, 3);
        const __m256i count = _mm256_and_si256(_mm256_srlv_epi32(counts, shift), low8);
        range = _mm256_mullo_epi32(r, _mm256_add_epi32(count, one));
        code = _mm256_sub_epi32(code, start);

        const __m256i need = _mm256_sub_epi32(
            zero, _mm256_add_epi32(_mm256_add_epi32(at_most(range, below24), at_most(range, below16)),
                                   at_most(range, low8)));
        const __m256i need_bits = _mm256_slli_epi32(need, 3);
        const __m256i word = _mm256_shuffle_epi8(_mm256_i32gather_epi32(bytes, in, 1), big_endian);
        code = _mm256_or_si256(_mm256_sllv_epi32(code, need_bits),
                               _mm256_srlv_epi32(word, _mm256_sub_epi32(thirty_two, need_bits)));
        range = _mm256_sllv_epi32(range, need_bits);
        const __m256i moved = _mm256_add_epi32(in, need);
        damaged = _mm256_or_si256(damaged, _mm256_cmpgt_epi32(moved, end));
        in = _mm256_min_epu32(moved, end);

        const __m256i updated = fast_update_avx2(counts, count, shift);
        _mm256_store_si256(reinterpret_cast<__m256i *>(spot), slot);
        _mm256_store_si256(reinterpret_cast<__m256i *>(value), updated);
        _mm256_store_si256(reinterpret_cast<__m256i *>(base_of), s);
        for (uint32_t j = 0; j < FAST_VECTOR_LANES; j++) {
            m.slots[spot[j]] = value[j];
            out[j][i] = uint8_t(base_of[j]);
        }
        hist = _mm256_or_si256(_mm256_slli_epi32(hist, 2), s);
        next = after;
        after = later;
    }
    store8(v->hist, hist);
    store8(v->next, next);
    store8(v->after, after);
    store8(v->code, code);
    store8(v->range, range);
    store8(v->in, in);
    store8(v->damaged, damaged);
    return i;
}

}  // namespace tessaloom::fastq

#endif  // TESSALOOM_FASTQ_AVX2
