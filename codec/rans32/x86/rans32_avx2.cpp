// AVX2 kernels of the early 32-way codec: the scalar lane order, four
// groups of eight lanes at a time, byte-identical to rans32_scalar.cpp.
#include "rans32/x86/rans32_avx2.h"

#ifdef TESSALOOM_X86

#include "rans32/rans32_kernels.h"

namespace rans32 {
namespace {

RANS32_AVX2 uint8_t *enc_o0_avx2(const uint8_t *in, uint32_t n, const SymbolCoder *coders,
                                 uint8_t *floor, uint8_t *high) {
    uint32_t xs[LANES];
    uint8_t *p = enc_o0_start(in, n, coders, xs, high);
    __m256i x[4];
    load_lanes(xs, x);
    for (uint32_t b = n / LANES; b-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        const uint8_t *blk = in + size_t(b) * LANES;
        for (int g = 3; g >= 0; g--) {
            const SymbolCoder *r[8];
            for (int i = 0; i < 8; i++) r[i] = &coders[blk[8 * g + i]];
            x[g] = enc_group(x[g], load_coders(r), &p);
        }
    }
    return flush_lanes(p, x);
}

RANS32_AVX2 bool dec_o0_avx2(const uint8_t *p, const uint8_t *end, const uint32_t *slots,
                             uint8_t *out, uint32_t n) {
    uint32_t xs[LANES];
    const uint8_t *w = load_states(p, xs);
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
    return dec_o0_rest(xs, w, end, slots, out, n, b);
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

RANS32_AVX2 uint8_t *enc_o1_avx2(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                                 uint8_t *floor, uint8_t *high) {
    uint32_t xs[LANES];
    uint8_t *p = enc_o1_start(in, n, coders, xs, high, floor);
    if (!p) return nullptr;
    const uint32_t W = n / LANES;
    __m256i x[4];
    load_lanes(xs, x);
    for (uint32_t j = W; j-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        for (int g = 3; g >= 0; g--) {
            const SymbolCoder *r[8];
            for (int i = 0; i < 8; i++) {
                const size_t at = size_t(8 * g + i) * W + j;
                r[i] = &coders[j ? in[at - 1] : 0][in[at]];
            }
            x[g] = enc_group(x[g], load_coders(r), &p);
        }
    }
    return flush_lanes(p, x);
}

RANS32_AVX2 bool dec_o1_avx2(const uint8_t *p, const uint8_t *end, const uint32_t (*slots)[O1_SCALE],
                             uint8_t *out, uint32_t n) {
    uint32_t xs[LANES];
    const uint8_t *w = load_states(p, xs);
    const int *table = reinterpret_cast<const int *>(&slots[0][0]);
    const __m256i slot_mask = _mm256_set1_epi32(O1_SCALE - 1);
    const __m256i sym_mask = _mm256_set1_epi32(0xFF);
    __m256i x[4], ctx[4];
    load_lanes(xs, x);
    for (__m256i &c : ctx) c = _mm256_setzero_si256();
    const uint32_t W = n / LANES;
    // Output is staged per round (32 bytes, one per lane) and written to the
    // 32 shares every 32 rounds.
    uint8_t stage[LANES][LANES];
    uint32_t j = 0;
    for (; j < W && round_fits(w, end); j++) {
        for (int g = 0; g < 4; g++) {
            const __m256i slot = _mm256_add_epi32(_mm256_slli_epi32(ctx[g], O1_BITS),
                                                  _mm256_and_si256(x[g], slot_mask));
            const __m256i e = _mm256_i32gather_epi32(table, slot, 4);
            x[g] = dec_refill(dec_step<O1_BITS>(x[g], e), &w);
            ctx[g] = _mm256_and_si256(e, sym_mask);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(stage[j % LANES]),
                           pack_symbols(ctx[0], ctx[1], ctx[2], ctx[3]));
        if (j % LANES == LANES - 1) unstage(stage, LANES, out, W, j + 1 - LANES);
    }
    unstage(stage, j % LANES, out, W, j - j % LANES);
    store_lanes(x, xs);
    uint8_t cs[LANES];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(cs), pack_symbols(ctx[0], ctx[1], ctx[2], ctx[3]));
    return dec_o1_rest(xs, cs, w, end, slots, out, n, j);
}

}  // namespace

const KernelSet kAvx2Kernels = {enc_o0_avx2, enc_o1_avx2, dec_o0_avx2, dec_o1_avx2};

}  // namespace rans32

#endif
