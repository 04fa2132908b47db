// Order-0 kernels over N interleaved states (N = 4 or 32): read this first.
//
// Block: order-0 table (freq.h) | N initial states, 32-bit LE, R0 first |
// 16-bit LE renormalisation words in the order the decoder consumes them.
//
// Input position k belongs to lane k mod N.  The encoder runs backwards: the
// r = n mod N trailing positions first (highest first, each lane still at its
// initial state L, so none of them emits a word), then full blocks of N from
// the last to the first, lanes N-1 down to 0 inside a block.  The decoder
// runs forwards, block by block, lanes 0 .. N-1, each lane taking its word
// right after its own update: exactly the reverse order of the encoder's
// emissions.  The trailing positions are decoded by lookup alone: their
// symbols are the slots of the lanes' states, which were coded from L and
// need no further word.
//
// The step, renormalisation and frame are those of rans_step.h; only N, the
// histogram form and the table read limit differ between the kernels.
#pragma once

#include "rans16/dec_tables.h"
#include "rans16/freq.h"
#include "rans16/rans_step.h"

namespace tessaloom {

struct O0EncodeOptions {
    int count_tables;     // interleaved histogram tables (4 or 8)
    bool pair_count;      // pair histogram above FREQ_PAIR_COUNT_MIN bytes
    bool choose_branchy;  // branchy renormalisation when the entropy is below 2 bits
};

// Codes in[0..n) into words below p (which moves down); false when the room
// above `floor` would not suffice (never for inputs within the capacity).
// States and pointer are worked on in locals: the word stores go through a
// byte pointer, which may alias anything reached through a reference.
template <int N, bool Branchy>
bool o0_encode_lanes(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t (&R)[N],
                     uint8_t *&p_io, const uint8_t *floor) {
    auto put = [coders](uint32_t &x, uint8_t *&p, uint8_t sym) {
        if constexpr (Branchy)
            rans_enc_put_branchy(x, p, coders[sym]);
        else
            rans_enc_put(x, p, coders[sym]);
    };
    uint32_t x[N];
    for (int j = 0; j < N; j++) x[j] = R[j];
    uint8_t *p = p_io;
    bool ok = true;
    const uint32_t r = n % N;
    if (rans_enc_room(p, floor, r, N)) {
        for (uint32_t j = r; j-- > 0;) put(x[j], p, in[n - r + j]);
        for (uint32_t i = n - r; i > 0; i -= N) {
            if (!rans_enc_room(p, floor, N, N)) {
                ok = false;
                break;
            }
            const uint8_t *block = in + i - N;
            for (int j = N - 1; j >= 0; j--) put(x[j], p, block[j]);
        }
    } else {
        ok = false;
    }
    for (int j = 0; j < N; j++) R[j] = x[j];
    p_io = p;
    return ok;
}

// The coding loop of the scalar kernels, as the frame below calls it: both
// renormalisation codings of o0_encode_lanes.
template <int N>
struct O0ScalarLanes {
    static bool encode(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t (&R)[N],
                       uint8_t *&p, const uint8_t *floor, bool branchy) {
        return branchy ? o0_encode_lanes<N, true>(in, n, coders, R, p, floor)
                       : o0_encode_lanes<N, false>(in, n, coders, R, p, floor);
    }
};

// The frame of every order-0 encoder: open the output, count, write the
// table, build the records, run the lanes, flush.  Lanes::encode codes
// in[0..n) from the initial states R into words below p, never below
// `floor`, exactly as o0_encode_lanes would (a vector encoder supplies its
// own loop and keeps the rest); `branchy` is the renormalisation the frame
// chose, which a loop may ignore since both codings write the same bytes.
template <int N, class Lanes = O0ScalarLanes<N>>
uint8_t *o0_encode(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size,
                   const O0EncodeOptions &opt) {
    bool allocated;
    const uint64_t capacity = rans16_kernel_capacity(n, 0);
    out = rans_enc_open(out, out_size, capacity, &allocated);
    if (!out) return nullptr;
    if (n == 0) {
        *out_size = 0;
        return out;
    }
    uint32_t F[256];
    freq_count_o0(in, n, F, opt.count_tables, opt.pair_count);
    const bool branchy = opt.choose_branchy && freq_entropy_estimate(F, n) < 2.0;
    const size_t table = freq_write_o0(out, F, n);
    if (!table) return rans_enc_fail(out, allocated);
    SymbolCoder coders[256];
    symbol_coders_build(coders, F, RANS16_O0_SHIFT);

    uint8_t *const top = rans_enc_words_top(out, uint32_t(capacity));
    uint8_t *p = top;
    uint32_t R[N];
    for (auto &x : R) x = RANS16_STATE_LOWER;
    const bool ok = Lanes::encode(in, n, coders, R, p, out + table, branchy);
    if (!ok) return rans_enc_fail(out, allocated);
    *out_size = rans_enc_close(out, out + table, p, top, R);
    return out;
}

// Decodes `blocks` full blocks of N with end-checked loads; false as soon as
// a state needs a word the block does not have.
template <int N>
inline bool o0_decode_blocks_checked(const O0Slots &t, uint32_t (&R)[N], uint8_t *o, uint32_t blocks,
                                     const uint8_t *&q, const uint8_t *end) {
    for (uint32_t b = 0; b < blocks; b++, o += N) {
        for (int j = 0; j < N; j++) {
            const uint32_t m = R[j] & (RANS16_O0_TOTAL - 1);
            o[j] = t.sym[m];
            R[j] = rans_dec_advance(R[j], t.freq[m], t.offset[m], RANS16_O0_SHIFT);
            if (!rans_dec_renorm_checked(R[j], q, end)) return false;
        }
    }
    return true;
}

// True when the table gives one symbol all 4096 slots.  Its steps leave
// every state as it is (4096 * (x >> 12) + x mod 4096 = x), so the final
// check is decided by the initial states, before anything is decoded.
inline bool o0_one_symbol(const O0Freqs &model) {
    for (uint32_t f : model.freq)
        if (f == RANS16_O0_TOTAL) return true;
    return false;
}

// Decoder; `limit_back` is how far before the block's end the table's read
// limit lies (8 for the 4-way kernel, 0 for 32-way), `batch` the symbols per
// unchecked batch (a multiple of N; a batch loads at most 2 * batch bytes).
//
// The final check: the r = out_size mod N trailing positions were coded
// first, from the initial state 2^15 and without a word, and are read by
// lookup; one more step of their lanes must give 2^15 back, as the last step
// of every other lane does (rans_dec_states_home).
template <int N, uint32_t Batch>
uint8_t *o0_decode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size,
                   uint32_t limit_back) {
    static_assert(Batch % N == 0 && N % 4 == 0, "a batch is whole blocks of groups of four");
    if (out_size > RANS16_OUT_MAX || in_size < 16) return nullptr;
    const uint8_t *const end = in + in_size;
    O0Freqs model;
    const size_t table = freq_read_o0(in, end - limit_back, &model);
    if (!table || in_size - table < 4 * N) return nullptr;
    uint32_t R[N];
    if (!rans_dec_read_states(in + table, R)) return nullptr;
    if (o0_one_symbol(model) && !rans_dec_states_home(R)) return nullptr;
    O0Slots t;
    o0_build_slots(model, &t);
    bool allocated;
    out = rans_dec_open(out, out_size, &allocated);
    if (!out) return nullptr;

    const uint8_t *q = in + table + 4 * N;
    uint32_t blocks = out_size / N;
    uint8_t *o = out;
    // A batch consumes at most 2 * Batch bytes, and each group of four lanes
    // reads 8 bytes at most 2 * (Batch - 4) bytes into it.
    while (blocks >= Batch / N && size_t(end - q) >= 2 * Batch) {
        for (uint32_t b = 0; b < Batch / N; b++, o += N) {
            for (int j = 0; j < N; j++) {
                const uint32_t m = R[j] & (RANS16_O0_TOTAL - 1);
                o[j] = t.sym[m];
                R[j] = rans_dec_advance(R[j], t.freq[m], t.offset[m], RANS16_O0_SHIFT);
            }
            for (int j = 0; j < N; j += 4) rans_dec_renorm4(R + j, q);
        }
        blocks -= Batch / N;
    }
    if (!o0_decode_blocks_checked<N>(t, R, o, blocks, q, end)) return rans_dec_fail(out, allocated);
    o += size_t(blocks) * N;
    for (uint32_t j = 0; j < out_size % N; j++) {
        const uint32_t m = R[j] & (RANS16_O0_TOTAL - 1);
        o[j] = t.sym[m];
        R[j] = rans_dec_advance(R[j], t.freq[m], t.offset[m], RANS16_O0_SHIFT);
    }
    if (!rans_dec_states_home(R)) return rans_dec_fail(out, allocated);
    return out;
}

}  // namespace tessaloom
