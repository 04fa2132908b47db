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

#ifdef TESSALOOM_FASTQ_AVX2
#include "fastq/x86/fast_avx2.h"

namespace tessaloom::fastq {

namespace {

constexpr uint32_t BATCH = FAST_LEARN_BATCH;
constexpr uint32_t WIDTH = FAST_VECTOR_LANES;
static_assert(BATCH % WIDTH == 0, "batches of whole vectors");

TL_INLINE_AVX2 __m256i slots_of(__m256i ctx, __m256i prefix_mask, __m256i low4, bool hashed, __m128i shift) {
    const __m256i group = fast_group_avx2(_mm256_and_si256(_mm256_srli_epi32(ctx, 4), prefix_mask), hashed, shift);
    return _mm256_or_si256(_mm256_slli_epi32(group, 4), _mm256_and_si256(ctx, low4));
}

}  // namespace

TL_TARGET_AVX2 void fast_learn_codes_avx2(const FastModel &m, const uint8_t *codes, size_t n) {
    if (n <= m.order) return;
    const __m256i prefix_mask = _mm256_set1_epi32(int(uint32_t(m.prefix_mask))), low4 = _mm256_set1_epi32(15);
    const __m256i low8 = _mm256_set1_epi32(0xFF);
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
            if (!fast_all_differ_avx2(at)) {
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
            const __m256i updated = fast_update_avx2(counts, count, bits);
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

#endif  // TESSALOOM_FASTQ_AVX2
