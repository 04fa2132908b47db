// Scalar reference kernels of the early 32-way codec: the lane order that
// defines the stream.
#include "rans32/rans32_kernels.h"

namespace rans32 {

uint8_t *enc_o0_start(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t x[LANES],
                      uint8_t *high) {
    for (int k = 0; k < LANES; k++) x[k] = L;
    for (uint32_t i = n; i-- > n - n % LANES;) put(&x[i % LANES], &high, coders[in[i]]);
    return high;
}

bool dec_o0_rest(uint32_t x[LANES], const uint8_t *w, const uint8_t *end, const uint32_t *slots,
                 uint8_t *out, uint32_t n, uint32_t b) {
    for (; b < n / LANES; b++)
        if (!dec_block_o0<true>(x, &w, end, slots, out + size_t(b) * LANES)) return false;
    // The tail lanes coded their byte first, from L and without a word: one
    // more step gives L back, as every other lane's last step does.
    const size_t base = size_t(n / LANES) * LANES;
    for (uint32_t k = 0; k < n % LANES; k++) out[base + k] = step_o0(&x[k], slots);
    return states_home(x);
}

uint8_t *enc_o1_start(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                      uint32_t x[LANES], uint8_t *high, const uint8_t *floor) {
    for (int k = 0; k < LANES; k++) x[k] = L;
    const uint32_t start = n / LANES * LANES;
    for (uint32_t i = n; i-- > start;) {
        if (high - floor < ptrdiff_t(2 + STATE_BYTES)) return nullptr;
        put(&x[LANES - 1], &high, coders[i ? in[i - 1] : 0][in[i]]);
    }
    return high;
}

bool dec_o1_rest(uint32_t x[LANES], uint8_t ctx[LANES], const uint8_t *w, const uint8_t *end,
                 const uint32_t (*slots)[O1_SCALE], uint8_t *out, uint32_t n, uint32_t j) {
    const uint32_t W = n / LANES;
    for (; j < W; j++)
        if (!dec_round_o1<true>(x, ctx, &w, end, slots, out + j, W)) return false;
    for (uint32_t i = W * LANES; i < n; i++) {
        out[i] = step_o1(&x[LANES - 1], slots[ctx[LANES - 1]]);
        ctx[LANES - 1] = out[i];
        if (!refill<true>(&x[LANES - 1], &w, end)) return false;
    }
    return states_home(x);
}

namespace {

uint8_t *enc_o0_scalar(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint8_t *floor,
                       uint8_t *high) {
    uint32_t x[LANES];
    uint8_t *p = enc_o0_start(in, n, coders, x, high);
    for (uint32_t b = n / LANES; b-- > 0;) {
        if (!room_for_round(p, floor)) return nullptr;
        const uint8_t *blk = in + size_t(b) * LANES;
        for (int k = LANES - 1; k >= 0; k--) put(&x[k], &p, coders[blk[k]]);
    }
    flush(&p, x);
    return p;
}

// Both decoders run unchecked rounds while a whole round's words remain
// (the read position only advances, so once a round does not fit none does)
// and leave the rest to the checked forms.
bool dec_o0_scalar(const uint8_t *p, const uint8_t *end, const uint32_t *slots, uint8_t *out,
                   uint32_t n) {
    uint32_t x[LANES];
    const uint8_t *w = load_states(p, x);
    uint32_t b = 0;
    for (; b < n / LANES && round_fits(w, end); b++)
        dec_block_o0<false>(x, &w, end, slots, out + size_t(b) * LANES);
    return dec_o0_rest(x, w, end, slots, out, n, b);
}

uint8_t *enc_o1_scalar(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                       uint8_t *floor, uint8_t *high) {
    uint32_t x[LANES];
    uint8_t *p = enc_o1_start(in, n, coders, x, high, floor);
    if (!p) return nullptr;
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

bool dec_o1_scalar(const uint8_t *p, const uint8_t *end, const uint32_t (*slots)[O1_SCALE],
                   uint8_t *out, uint32_t n) {
    uint32_t x[LANES];
    uint8_t ctx[LANES] = {};
    const uint8_t *w = load_states(p, x);
    const uint32_t W = n / LANES;
    uint32_t j = 0;
    for (; j < W && round_fits(w, end); j++) dec_round_o1<false>(x, ctx, &w, end, slots, out + j, W);
    return dec_o1_rest(x, ctx, w, end, slots, out, n, j);
}

}  // namespace

const KernelSet kScalarKernels = {enc_o0_scalar, enc_o1_scalar, dec_o0_scalar, dec_o1_scalar};

}  // namespace rans32
