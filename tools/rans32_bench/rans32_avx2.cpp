// AVX2 kernels of the early 32-way codec: the scalar lane order, four
// groups of eight lanes at a time, byte-identical to rans32_scalar.cpp.
#include "rans32_avx2.h"

#if defined(__x86_64__) || defined(__i386__)

#include "rans32_kernels.h"

namespace rans32 {

RANS32_AVX2 uint8_t *enc_o0_avx2(const uint8_t *in, uint32_t n, const SymbolCoder *coders,
                                 uint8_t *floor, uint8_t *high) {
    uint32_t xs[LANES];
    for (uint32_t &v : xs) v = L;
    uint8_t *p = high;
    enc_o0_tail(in, n, coders, xs, &p);
    __m256i x[4];
    load_lanes(xs, x);
    for (uint32_t b = n / LANES; b-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        const uint8_t *blk = in + size_t(b) * LANES;
        for (int g = 3; g >= 0; g--) {
            const __m256i sym =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(blk + 8 * g)));
            x[g] = enc_group(x[g], _mm256_slli_epi32(sym, 2), coders, &p);
        }
    }
    store_lanes(x, xs);
    flush(&p, xs);
    return p;
}

RANS32_AVX2 bool dec_o0_avx2(const uint8_t *p, const uint8_t *end, const uint32_t *slots,
                             uint8_t *out, uint32_t n) {
    uint32_t xs[LANES];
    for (int k = 0; k < LANES; k++) xs[k] = get_u32(p + 4 * k);
    const uint8_t *w = p + STATE_BYTES;
    const int *table = reinterpret_cast<const int *>(slots);
    const __m256i slot_mask = _mm256_set1_epi32(O0_SCALE - 1);
    __m256i x[4];
    load_lanes(xs, x);
    const uint32_t blocks = n / LANES;
    uint32_t b = 0;
    // While a whole block's words are present no word needs a check; the
    // rest of the blocks go through the checked scalar form.
    for (; b < blocks && round_fits(w, end); b++) {
        __m256i e[4];
        for (int g = 0; g < 4; g++) {
            e[g] = _mm256_i32gather_epi32(table, _mm256_and_si256(x[g], slot_mask), 4);
            x[g] = dec_refill(dec_step<O0_BITS>(x[g], e[g]), &w);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + size_t(b) * LANES),
                            pack_symbols(e[0], e[1], e[2], e[3]));
    }
    store_lanes(x, xs);
    for (; b < blocks; b++)
        if (!dec_block_o0<true>(xs, &w, end, slots, out + size_t(b) * LANES)) return false;
    dec_o0_tail(xs, slots, out, n);
    return true;
}

namespace {

// Record numbers times four for round j >= 3: one 32-bit gather per group
// reads bytes in[i-3 .. i] at i = k*W + j, and a byte shuffle puts the
// symbol in[i] in byte 0 and its context in[i-1] in byte 1 of each lane.
RANS32_AVX2 inline __m256i o1_index(const uint8_t *in, __m256i offsets) {
    const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int *>(in), offsets, 1);
    const __m256i pick = _mm256_setr_epi8(3, 2, -1, -1, 7, 6, -1, -1, 11, 10, -1, -1, 15, 14, -1, -1,
                                          3, 2, -1, -1, 7, 6, -1, -1, 11, 10, -1, -1, 15, 14, -1, -1);
    return _mm256_slli_epi32(_mm256_shuffle_epi8(v, pick), 2);
}

// Writes `rows` staged rounds (stage[t][k]: lane k's byte of round j0 + t)
// into each lane's share.
inline void unstage(const uint8_t (*stage)[LANES], uint32_t rows, uint8_t *out, uint32_t W,
                    uint32_t j0) {
    for (int k = 0; k < LANES; k++) {
        uint8_t *o = out + size_t(k) * W + j0;
        for (uint32_t t = 0; t < rows; t++) o[t] = stage[t][k];
    }
}

}  // namespace

RANS32_AVX2 uint8_t *enc_o1_avx2(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                                 uint8_t *floor, uint8_t *high) {
    // Gather offsets are signed 32-bit; larger inputs take the scalar path,
    // which writes the same bytes.
    if (n > 0x7FFFFF00u) return enc_o1_scalar(in, n, coders, floor, high);
    uint32_t xs[LANES];
    for (uint32_t &v : xs) v = L;
    uint8_t *p = high;
    if (!enc_o1_tail(in, n, coders, xs, &p, floor)) return nullptr;
    const uint32_t W = n / LANES;
    __m256i x[4], offsets[4];
    load_lanes(xs, x);
    for (int g = 0; g < 4; g++) {
        alignas(32) int32_t o[8];
        for (int i = 0; i < 8; i++) o[i] = int32_t(uint32_t(8 * g + i) * W);
        offsets[g] = _mm256_load_si256(reinterpret_cast<const __m256i *>(o));
    }
    const SymbolCoder *records = &coders[0][0];
    for (uint32_t j = W; j-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        __m256i idx[4];
        if (j >= 3) {
            for (int g = 0; g < 4; g++) idx[g] = o1_index(in + j - 3, offsets[g]);
        } else {
            alignas(32) int32_t r[LANES];
            for (int k = 0; k < LANES; k++) {
                const size_t i = size_t(k) * W + j;
                r[k] = int32_t(((j ? uint32_t(in[i - 1]) << 8 : 0u) | in[i]) << 2);
            }
            for (int g = 0; g < 4; g++) idx[g] = _mm256_load_si256(reinterpret_cast<const __m256i *>(r + 8 * g));
        }
        for (int g = 3; g >= 0; g--) x[g] = enc_group(x[g], idx[g], records, &p);
    }
    store_lanes(x, xs);
    flush(&p, xs);
    return p;
}

RANS32_AVX2 bool dec_o1_avx2(const uint8_t *p, const uint8_t *end, const uint32_t (*slots)[O1_SCALE],
                             uint8_t *out, uint32_t n) {
    uint32_t xs[LANES];
    for (int k = 0; k < LANES; k++) xs[k] = get_u32(p + 4 * k);
    const uint8_t *w = p + STATE_BYTES;
    const int *table = reinterpret_cast<const int *>(&slots[0][0]);
    const __m256i slot_mask = _mm256_set1_epi32(O1_SCALE - 1);
    const __m256i sym_mask = _mm256_set1_epi32(0xFF);
    __m256i x[4], ctx[4];
    load_lanes(xs, x);
    for (__m256i &c : ctx) c = _mm256_setzero_si256();
    const uint32_t W = n / LANES;
    // Output is staged per round (32 bytes, one per lane) and written to the
    // 32 shares every 32 rounds.
    alignas(32) uint8_t stage[LANES][LANES];
    uint32_t j = 0;
    for (; j < W && round_fits(w, end); j++) {
        for (int g = 0; g < 4; g++) {
            const __m256i slot = _mm256_add_epi32(_mm256_slli_epi32(ctx[g], O1_BITS),
                                                  _mm256_and_si256(x[g], slot_mask));
            const __m256i e = _mm256_i32gather_epi32(table, slot, 4);
            x[g] = dec_refill(dec_step<O1_BITS>(x[g], e), &w);
            ctx[g] = _mm256_and_si256(e, sym_mask);
        }
        _mm256_store_si256(reinterpret_cast<__m256i *>(stage[j % LANES]),
                           pack_symbols(ctx[0], ctx[1], ctx[2], ctx[3]));
        if (j % LANES == LANES - 1) unstage(stage, LANES, out, W, j + 1 - LANES);
    }
    unstage(stage, j % LANES, out, W, j - j % LANES);
    store_lanes(x, xs);
    alignas(32) uint8_t cs[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i *>(cs), pack_symbols(ctx[0], ctx[1], ctx[2], ctx[3]));
    for (; j < W; j++)
        if (!dec_round_o1<true>(xs, cs, &w, end, slots, out + j, W)) return false;
    return dec_o1_tail(xs, cs, &w, end, slots, out, n);
}

}  // namespace rans32

#endif
