// Order-1 kernels over N interleaved states (N = 4 or 32): read this first.
//
// Block: order-1 table (freq_o1.h, possibly compressed) | N initial states,
// 32-bit LE, R0 first | 16-bit LE renormalisation words in decoder order.
//
// With W = n div N, lane k owns the segment [kW, (k+1)W), and the last lane
// also the n mod N bytes after N*W.  Each segment starts in context 0; every
// other byte is coded in the context of the byte before it, which lies in
// the same segment, so the N context chains are independent.  The decoder
// runs i = 0 .. W-1, decoding position kW + i for lanes 0 .. N-1 and then
// renormalising the lanes in lane order; the last lane then decodes the
// trailing bytes one by one.  The encoder visits exactly the reverse: the
// trailing bytes from the end, then i = W-1 down to 0 with lanes N-1 .. 0.
#pragma once

#include <cstdlib>
#include <cstring>

#include "rans16/dec_tables.h"
#include "rans16/freq_o1.h"
#include "rans16/rans_step.h"

namespace tessaloom {

// Steps per chunk of the 32-way scalar loops' staging (below).
inline constexpr uint32_t kO1Chunk = 32;

// Lane N-1's n mod N bytes past N * (n div N), from the last one down, each
// in the context of the byte before it: what every order-1 encoder codes
// first.  False when the room above `floor` would not suffice.
template <int N>
inline bool o1_encode_tail(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t &x,
                           uint8_t *&p, const uint8_t *floor) {
    const uint32_t start = N * (n / N);
    if (!rans_enc_room(p, floor, n - start, N)) return false;
    for (uint32_t k = n; k-- > start;) rans_enc_put(x, p, coders[in[k - 1] * 256 + in[k]]);
    return true;
}

// Codes in[0..n) (n >= N) from the states R into words below p_io (which
// moves down; R ends as the final states); false when the room above `floor`
// would not suffice.  States and pointer are worked on in locals (the word
// stores go through a byte pointer that may alias anything reached through
// a reference).  Going backwards, the context of position k is the symbol of
// position k - 1, so each lane carries the byte it will code next and loads
// one byte per step.
template <int N>
bool o1_encode_lanes(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t (&R)[N],
                     uint8_t *&p_io, const uint8_t *floor) {
    uint32_t x[N];
    for (int j = 0; j < N; j++) x[j] = R[j];
    uint8_t *p = p_io;
    const uint32_t W = n / N;
    bool ok = o1_encode_tail<N>(in, n, coders, x[N - 1], p, floor);
    if (ok) {
        const uint8_t *lane[N];
        uint32_t sym[N];
        for (int j = 0; j < N; j++) {
            lane[j] = in + uint32_t(j) * W;
            sym[j] = lane[j][W - 1];
        }
        if constexpr (N == 32) {
            // 32 segments W bytes apart map to one set of the level-1 cache
            // when W is a multiple of 4096, and then every byte read would
            // miss.  So the steps run in chunks of kO1Chunk: each lane's
            // contexts of the chunk are first copied, in one sequential
            // read, to a row of a small local stage, and the steps read the
            // stage.  The steps and their order are unchanged.
            uint8_t stage[N][kO1Chunk];
            for (uint32_t hi = W - 1; ok && hi > 0;) {
                const uint32_t lo = hi >= kO1Chunk ? hi - kO1Chunk + 1 : 1;
                const uint32_t len = hi - lo + 1;  // steps i = lo .. hi; stage[j][i - lo] is lane[j][i - 1]
                for (int j = 0; j < N; j++) std::memcpy(stage[j], lane[j] + lo - 1, len);
                for (uint32_t s = len; s-- > 0;) {
                    if (!rans_enc_room(p, floor, N, N)) {
                        ok = false;
                        break;
                    }
                    for (int j = N - 1; j >= 0; j--) {
                        const uint32_t ctx = stage[j][s];
                        rans_enc_put(x[j], p, coders[ctx * 256 + sym[j]]);
                        sym[j] = ctx;
                    }
                }
                hi = lo - 1;
            }
        } else {
            for (uint32_t i = W - 1; i > 0; i--) {
                if (!rans_enc_room(p, floor, N, N)) {
                    ok = false;
                    break;
                }
                for (int j = N - 1; j >= 0; j--) {
                    const uint32_t ctx = lane[j][i - 1];
                    rans_enc_put(x[j], p, coders[ctx * 256 + sym[j]]);
                    sym[j] = ctx;
                }
            }
        }
        // The first byte of every segment, in context 0.
        if (ok && (ok = rans_enc_room(p, floor, N, N)))
            for (int j = N - 1; j >= 0; j--) rans_enc_put(x[j], p, coders[sym[j]]);
    }
    for (int j = 0; j < N; j++) R[j] = x[j];
    p_io = p;
    return ok;
}

// The coding loop of the scalar kernels, as the frame below calls it.
template <int N>
struct O1ScalarLanes {
    static bool encode(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t (&R)[N],
                       uint8_t *&p, const uint8_t *floor) {
        return o1_encode_lanes<N>(in, n, coders, R, p, floor);
    }
};

// The frame of every order-1 encoder: open the output, gather the
// statistics, write the table with its 256 x 256 records, run the lanes,
// flush.  Lanes::encode codes in[0..n) from the initial states R into words
// below p, never below `floor`, exactly as o1_encode_lanes would.
template <int N, class Lanes = O1ScalarLanes<N>>
uint8_t *o1_encode(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    if (n < uint32_t(N)) return nullptr;  // before touching *out_size
    bool allocated;
    const uint64_t capacity = rans16_kernel_capacity(n, 1);
    out = rans_enc_open(out, out_size, capacity, &allocated);
    if (!out) return nullptr;
    SymbolCoder *coders = o1_coders_alloc();
    if (!coders) return rans_enc_fail(out, allocated);
    size_t table = 0;
    if (!freq_write_o1(in, n, N, out, &table, coders)) {
        std::free(coders);
        return rans_enc_fail(out, allocated);
    }
    uint8_t *const top = rans_enc_words_top(out, uint32_t(capacity));
    uint8_t *p = top;
    uint32_t R[N];
    for (auto &x : R) x = RANS16_STATE_LOWER;
    const bool ok = Lanes::encode(in, n, coders, R, p, out + table);
    std::free(coders);
    if (!ok) return rans_enc_fail(out, allocated);
    *out_size = rans_enc_close(out, out + table, p, top, R);
    return out;
}

// One decoding step through each layout: returns the symbol of state x in
// context ctx and moves x back to its previous value.
template <uint32_t S>
inline uint8_t o1_decode_symbol(const O1SymbolRows<S> &t, uint32_t &x, uint32_t ctx) {
    const uint32_t m = x & ((1u << S) - 1);
    const uint8_t s = t.sym[ctx][m];
    const FreqStart fs = t.model.fs[ctx][s];
    x = rans_dec_advance(x, fs.freq, m - fs.start, S);
    return s;
}

template <uint32_t S, uint32_t FS>
inline uint8_t o1_decode_symbol(const O1PackedRows<S, FS> &t, uint32_t &x, uint32_t ctx) {
    const uint32_t e = t.entry[ctx][x & ((1u << S) - 1)];
    x = rans_dec_advance(x, e >> FS, (e >> 8) & ((1u << S) - 1), S);
    return uint8_t(e);
}

// Decodes n bytes with the states R, words from q up to end.  One step of all
// lanes consumes at most 2N bytes and reads 8 bytes at most 2N - 8 bytes in,
// so steps run unchecked while more than 2N bytes remain.  False as soon as a
// state needs a word the block does not have.
template <int N, class Layout>
bool o1_decode_lanes(const Layout &t, uint32_t (&R)[N], uint8_t *out, uint32_t n, const uint8_t *q,
                     const uint8_t *end) {
    const uint32_t W = n / N;
    const size_t stride = W;  // lane j writes out[j * W + i]
    uint32_t x[N], ctx[N];
    for (int j = 0; j < N; j++) {
        x[j] = R[j];
        ctx[j] = 0;
    }
    uint32_t i = 0;
    if constexpr (N == 32) {
        // The same steps, staged kO1Chunk at a time and written out as one
        // run per segment (the encoder's note on 32 segments and the cache).
        uint8_t stage[N][kO1Chunk];
        while (i < W && end - q > 2 * N) {
            uint32_t s = 0;
            for (; s < kO1Chunk && i + s < W && end - q > 2 * N; s++) {
                for (int j = 0; j < N; j++) {
                    const uint8_t b = o1_decode_symbol(t, x[j], ctx[j]);
                    stage[j][s] = b;
                    ctx[j] = b;
                }
                for (int j = 0; j < N; j += 4) rans_dec_renorm4(x + j, q);
            }
            for (int j = 0; j < N; j++) std::memcpy(out + size_t(j) * stride + i, stage[j], s);
            i += s;
        }
    } else {
        for (; i < W && end - q > 2 * N; i++) {
            uint8_t *const o = out + i;
            for (int j = 0; j < N; j++) {
                const uint8_t s = o1_decode_symbol(t, x[j], ctx[j]);
                o[size_t(j) * stride] = s;
                ctx[j] = s;
            }
            for (int j = 0; j < N; j += 4) rans_dec_renorm4(x + j, q);
        }
    }
    bool ok = true;
    for (; ok && i < W; i++) {
        uint8_t *const o = out + i;
        for (int j = 0; j < N; j++) {
            const uint8_t s = o1_decode_symbol(t, x[j], ctx[j]);
            o[size_t(j) * stride] = s;
            ctx[j] = s;
        }
        for (int j = 0; j < N; j++) ok &= rans_dec_renorm_checked(x[j], q, end);
    }
    for (uint32_t k = N * W; ok && k < n; k++) {
        const uint8_t s = o1_decode_symbol(t, x[N - 1], ctx[N - 1]);
        out[k] = s;
        ctx[N - 1] = s;
        ok = rans_dec_renorm_checked(x[N - 1], q, end);
    }
    for (int j = 0; j < N; j++) R[j] = x[j];
    return ok;
}

// Loads the layout, reads the states and decodes.  Null for any invalid
// table, missing state bytes, a state below the lower bound, a word needed
// beyond the block, or a final state other than 2^15: every lane, the one
// with the trailing bytes included, decodes its last symbol with a full step.
template <int N, class Layout>
uint8_t *o1_decode_with(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    size_t data = 0;
    Layout *t = o1_load<Layout>(in, in_size, &data);
    if (!t) return nullptr;
    uint32_t R[N];
    bool allocated = false;
    if (in_size - data < 4 * N || !rans_dec_read_states(in + data, R) ||
        !(out = rans_dec_open(out, out_size, &allocated))) {
        std::free(t);
        return nullptr;
    }
    const bool ok = o1_decode_lanes<N>(*t, R, out, out_size, in + data + 4 * N, in + in_size) &&
                    rans_dec_states_home(R);
    std::free(t);
    return ok ? out : rans_dec_fail(out, allocated);
}

}  // namespace tessaloom
