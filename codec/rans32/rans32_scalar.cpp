// Scalar reference kernels of the early 32-way codec: the lane order that
// defines the stream.
#include "rans32/rans32_kernels.h"

namespace rans32 {

void enc_o0_tail(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t x[LANES],
                 uint8_t **pp) {
    for (uint32_t i = n; i-- > n - n % LANES;) put(&x[i % LANES], pp, coders[in[i]]);
}

uint8_t *enc_o0_scalar(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint8_t *floor,
                       uint8_t *high) {
    uint32_t x[LANES];
    for (uint32_t &v : x) v = L;
    uint8_t *p = high;
    enc_o0_tail(in, n, coders, x, &p);
    for (uint32_t b = n / LANES; b-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        const uint8_t *blk = in + size_t(b) * LANES;
        for (int k = LANES - 1; k >= 0; k--) put(&x[k], &p, coders[blk[k]]);
    }
    flush(&p, x);
    return p;
}

bool dec_o0_scalar(const uint8_t *p, const uint8_t *end, const uint32_t *slots, uint8_t *out,
                   uint32_t n) {
    uint32_t x[LANES];
    for (int k = 0; k < LANES; k++) x[k] = get_u32(p + 4 * k);
    const uint8_t *w = p + STATE_BYTES;
    const uint32_t blocks = n / LANES;
    for (uint32_t b = 0; b < blocks; b++) {
        uint8_t *o = out + size_t(b) * LANES;
        const bool ok = round_fits(w, end) ? dec_block_o0<false>(x, &w, end, slots, o)
                                           : dec_block_o0<true>(x, &w, end, slots, o);
        if (!ok) return false;
    }
    dec_o0_tail(x, slots, out, n);
    return true;
}

void dec_o0_tail(const uint32_t x[LANES], const uint32_t *slots, uint8_t *out, uint32_t n) {
    const size_t base = size_t(n / LANES) * LANES;
    for (uint32_t k = 0; k < n % LANES; k++) out[base + k] = uint8_t(slots[x[k] & (O0_SCALE - 1)]);
}

bool enc_o1_tail(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                 uint32_t x[LANES], uint8_t **pp, const uint8_t *floor) {
    const uint32_t start = n / LANES * LANES;
    for (uint32_t i = n; i-- > start;) {
        if (*pp - floor < ptrdiff_t(2 + STATE_BYTES)) return false;
        put(&x[LANES - 1], pp, coders[i ? in[i - 1] : 0][in[i]]);
    }
    return true;
}

uint8_t *enc_o1_scalar(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                       uint8_t *floor, uint8_t *high) {
    uint32_t x[LANES];
    for (uint32_t &v : x) v = L;
    uint8_t *p = high;
    if (!enc_o1_tail(in, n, coders, x, &p, floor)) return nullptr;
    const uint32_t W = n / LANES;
    for (uint32_t j = W; j-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        for (int k = LANES - 1; k >= 0; k--) {
            const size_t i = size_t(k) * W + j;
            put(&x[k], &p, coders[j ? in[i - 1] : 0][in[i]]);
        }
    }
    flush(&p, x);
    return p;
}

bool dec_o1_tail(uint32_t x[LANES], uint8_t ctx[LANES], const uint8_t **w, const uint8_t *end,
                 const uint32_t (*slots)[O1_SCALE], uint8_t *out, uint32_t n) {
    for (uint32_t i = n / LANES * LANES; i < n; i++) {
        out[i] = step_o1(&x[LANES - 1], slots[ctx[LANES - 1]]);
        ctx[LANES - 1] = out[i];
        if (!refill<true>(&x[LANES - 1], w, end)) return false;
    }
    return true;
}

bool dec_o1_scalar(const uint8_t *p, const uint8_t *end, const uint32_t (*slots)[O1_SCALE],
                   uint8_t *out, uint32_t n) {
    uint32_t x[LANES];
    uint8_t ctx[LANES] = {};
    for (int k = 0; k < LANES; k++) x[k] = get_u32(p + 4 * k);
    const uint8_t *w = p + STATE_BYTES;
    const uint32_t W = n / LANES;
    for (uint32_t j = 0; j < W; j++) {
        const bool ok = round_fits(w, end) ? dec_round_o1<false>(x, ctx, &w, end, slots, out + j, W)
                                           : dec_round_o1<true>(x, ctx, &w, end, slots, out + j, W);
        if (!ok) return false;
    }
    return dec_o1_tail(x, ctx, &w, end, slots, out, n);
}

}  // namespace rans32
