// The reverse-complement pass of the fast model over a read's codes, with
// AVX2 (lanes_vector.h): the scalar pass's order and arithmetic, eight
// updates at a time.
//
// The contexts are found one after another (each is the last one shifted
// by a base) into a batch of FAST_LEARN_BATCH, hashed eight at a time and
// fetched; the batch before is then updated eight at a time: the counts
// gathered, stepped (with the halving when a count would pass 255) and
// written back.  Eight updates are one another's equal in any order as
// long as their slots differ; eight that share a slot are made one by
// one, in order, as the scalar pass makes them.
#include "fastq/lanes_vector.h"

#include "common/arch.h"

#ifdef TESSALOOM_X86
#include "rans16/x86/target.h"

namespace tessaloom::fastq {

namespace {

constexpr uint32_t BATCH = FAST_LEARN_BATCH;
constexpr uint32_t WIDTH = FAST_VECTOR_LANES;
static_assert(BATCH % WIDTH == 0, "batches of whole vectors");

TL_INLINE_AVX2 __m256i slots_of(__m256i ctx, __m256i prefix_mask, __m256i low4, bool hashed, __m128i shift) {
    __m256i group = _mm256_and_si256(_mm256_srli_epi32(ctx, 4), prefix_mask);
    if (hashed) {
        const __m256i q = _mm256_add_epi32(group, _mm256_set1_epi32(1));
        const __m256i k_lo = _mm256_set1_epi64x(0x7F4A7C15), k_hi = _mm256_set1_epi32(int(0x9E3779B9u));
        const __m256i even = _mm256_mul_epu32(q, k_lo);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(q, 32), k_lo);
        const __m256i high = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
        group = _mm256_srl_epi32(_mm256_add_epi32(high, _mm256_mullo_epi32(q, k_hi)), shift);
    }
    return _mm256_or_si256(_mm256_slli_epi32(group, 4), _mm256_and_si256(ctx, low4));
}

TL_INLINE_AVX2 bool all_differ(__m256i x) {
    const __m256i rot1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0), rot2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1);
    const __m256i rot3 = _mm256_setr_epi32(3, 4, 5, 6, 7, 0, 1, 2), rot4 = _mm256_setr_epi32(4, 5, 6, 7, 0, 1, 2, 3);
    const __m256i same = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot1)),
                                                         _mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot2))),
                                         _mm256_or_si256(_mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot3)),
                                                         _mm256_cmpeq_epi32(x, _mm256_permutevar8x32_epi32(x, rot4))));
    return _mm256_testz_si256(same, same) != 0;
}

}  // namespace

TL_TARGET_AVX2 void fast_learn_codes_avx2(const FastModel &m, const uint8_t *codes, size_t n) {
    if (n <= m.order) return;
    const __m256i prefix_mask = _mm256_set1_epi32(int(uint32_t(m.prefix_mask))), low4 = _mm256_set1_epi32(15);
    const __m256i low8 = _mm256_set1_epi32(0xFF), two = _mm256_set1_epi32(2);
    const __m256i count_max = _mm256_set1_epi32(int(FAST_COUNT_MAX)), halves = _mm256_set1_epi32(0x7F7F7F7F);
    const __m128i shift = _mm_cvtsi32_si128(int(32 - m.group_bits));
    const bool hashed = m.hashed != 0;
    alignas(32) uint32_t ctx[BATCH] = {}, spot[2][BATCH], value[WIDTH];
    alignas(32) uint8_t sym[2][BATCH];

    // The first `order` complements only fill the history.
    size_t left = n;
    uint32_t h = 0;
    for (uint32_t i = 0; i < m.order; i++) h = (h << 2) | (3u - codes[--left]);
    uint32_t waiting = 0, fill = 0;
    for (;;) {
        const uint32_t k = left < BATCH ? uint32_t(left) : BATCH;
        for (uint32_t t = 0; t < k; t++) {
            const uint32_t s = 3u - codes[--left];
            ctx[t] = h;
            sym[fill][t] = uint8_t(s);
            h = (h << 2) | s;
        }
        for (uint32_t t = 0; t < k; t += WIDTH) {
            const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i *>(ctx + t));
            _mm256_store_si256(reinterpret_cast<__m256i *>(spot[fill] + t), slots_of(c, prefix_mask, low4, hashed, shift));
        }
        for (uint32_t t = 0; t < k; t++) fast_prefetch(m.slots + spot[fill][t]);

        const uint32_t prev = fill ^ 1;
        uint32_t t = 0;
        for (; t + WIDTH <= waiting; t += WIDTH) {
            const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i *>(spot[prev] + t));
            if (!all_differ(at)) {
                for (uint32_t j = t; j < t + WIDTH; j++) {
                    uint32_t *slot = m.slots + spot[prev][j];
                    *slot = fast_update(*slot, sym[prev][j]);
                }
                continue;
            }
            const __m256i s = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(sym[prev] + t)));
            const __m256i counts = _mm256_i32gather_epi32(reinterpret_cast<const int *>(m.slots), at, 4);
            const __m256i bits = _mm256_slli_epi32(s, 3);
            const __m256i count = _mm256_and_si256(_mm256_srlv_epi32(counts, bits), low8);
            const __m256i step = _mm256_add_epi32(two, _mm256_srli_epi32(count, 2));
            const __m256i halve = _mm256_cmpgt_epi32(_mm256_add_epi32(count, step), count_max);
            const __m256i halved = _mm256_and_si256(_mm256_srli_epi32(counts, 1), halves);
            const __m256i halved_step = _mm256_add_epi32(two, _mm256_srli_epi32(count, 3));
            const __m256i updated = _mm256_add_epi32(_mm256_blendv_epi8(counts, halved, halve),
                                                     _mm256_sllv_epi32(_mm256_blendv_epi8(step, halved_step, halve), bits));
            _mm256_store_si256(reinterpret_cast<__m256i *>(value), updated);
            for (uint32_t j = 0; j < WIDTH; j++) m.slots[spot[prev][t + j]] = value[j];
        }
        for (; t < waiting; t++) {
            uint32_t *slot = m.slots + spot[prev][t];
            *slot = fast_update(*slot, sym[prev][t]);
        }
        waiting = k;
        fill = prev;
        if (!k) return;
    }
}

}  // namespace tessaloom::fastq

#endif  // TESSALOOM_X86
