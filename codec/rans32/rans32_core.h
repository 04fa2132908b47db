// The arithmetic of the early 32-way codec, shared by its scalar and AVX2
// kernels.
//
// Read this first.  The encoder runs backwards over the input and writes
// 16-bit words downwards from the end of its buffer; the 32 final lane
// states go below the last word and the whole block then moves down behind
// the table.  The decoder reads the states and then the words forwards, so
// inside one round of 32 steps it consumes words in lane order, taken only by
// the lanes that fall below L.
//
// Invariants.  A lane state lies in [L, 2^31) with L = 2^15 after every
// encoder step.  Order 0 (scale 4096): before coding frequency f the state
// sheds one word when it reaches f << 19, leaving x in [f << 3, f << 19), and
// x' = floor(x/f) * 4096 + (x mod f) + c lies in [2^15, 2^31).  Order 1
// (scale 512) uses f << 22 and gives the same interval.  A fresh lane
// (0x8000) is below every threshold, so its first symbol writes no word.
// The decoder's step x = f * (x >> bits) + o returns exactly the state the
// encoder had after shedding its word, so one word at most brings it back.
// Hostile streams can only make states wrong, never indices: slots are
// masked, and every word read is checked against the input's end unless the
// 64 bytes a whole round can consume are known to remain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "rans8/table8.h"

namespace rans32 {

using tessaloom::SymbolCoder;

constexpr int LANES = 32;
constexpr uint32_t L = 1u << 15;                 // lane lower bound
constexpr uint32_t STATE_BYTES = 4 * LANES;      // the flushed lanes
constexpr ptrdiff_t ROUND_WORD_BYTES = 2 * LANES;  // at most one word per lane per round
constexpr uint32_t O0_BITS = 12, O0_SCALE = 1u << O0_BITS, O0_TOTAL = O0_SCALE - 1;
constexpr uint32_t O1_BITS = 9, O1_SCALE = 1u << O1_BITS;
// Thresholds are stored as (f << shift) - 1 and compared with "greater than".
constexpr tessaloom::CoderRule O0_RULE = {O0_BITS, 1};  // (f << 19) - 1
constexpr tessaloom::CoderRule O1_RULE = {O1_BITS, 1};  // (f << 22) - 1

// Stream fields are little-endian on every target (big-endian ones swap).
inline uint32_t get_u32(const uint8_t *p) { return tessaloom::load_le32(p); }
inline void put_u32(uint8_t *p, uint32_t v) { tessaloom::store_le32(p, v); }
inline uint32_t get_u16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline void put_u16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Puts one symbol into lane state *x, writing at most one word below *pp.
inline void put(uint32_t *x, uint8_t **pp, const SymbolCoder &sc) {
    uint32_t v = *x;
    if (v > sc.limit) {
        *pp -= 2;
        put_u16(*pp, v & 0xFFFF);
        v >>= 16;
    }
    const uint32_t q = uint32_t((uint64_t(v) * sc.recip) >> sc.recip_shift);
    *x = v + sc.bias + q * sc.comp_freq;
}

// Stores the 32 lanes below *pp, lane 0 at the lowest address.
inline void flush(uint8_t **pp, const uint32_t x[LANES]) {
    *pp -= STATE_BYTES;
    for (int k = 0; k < LANES; k++) put_u32(*pp + 4 * k, x[k]);
}

// Reads the 32 lanes stored at p (flush()'s layout); returns the first word.
inline const uint8_t *load_states(const uint8_t *p, uint32_t x[LANES]) {
    for (int k = 0; k < LANES; k++) x[k] = get_u32(p + 4 * k);
    return p + STATE_BYTES;
}

// Whether a round of 32 steps (plus the final states) still fits above the
// table: the encoder's guard against writing below its buffer.
inline bool room_for_round(const uint8_t *p, const uint8_t *floor) {
    return p - floor >= ROUND_WORD_BYTES + ptrdiff_t(STATE_BYTES);
}

// Decoder renormalisation of one lane: one word when the state fell below L.
// `Checked` forms test that the word lies inside the input; unchecked ones
// run only where a whole round's 64 bytes are known to remain.
template <bool Checked>
inline bool refill(uint32_t *x, const uint8_t **w, const uint8_t *end) {
    if (*x < L) {
        if (Checked && end - *w < 2) return false;
        *x = (*x << 16) | get_u16(*w);
        *w += 2;
    }
    return true;
}

inline bool round_fits(const uint8_t *w, const uint8_t *end) { return end - w >= ROUND_WORD_BYTES; }

// Order-0 decode step with slot entry e = (f << 20) | (offset << 8) | symbol.
inline uint8_t step_o0(uint32_t *x, const uint32_t *slots) {
    const uint32_t e = slots[*x & (O0_SCALE - 1)];
    *x = (e >> 20) * (*x >> O0_BITS) + ((e >> 8) & (O0_SCALE - 1));
    return uint8_t(e);
}

// Order-1 decode step with entry e = (f << 17) | (offset << 8) | symbol of
// the lane's context row.
inline uint8_t step_o1(uint32_t *x, const uint32_t *row) {
    const uint32_t e = row[*x & (O1_SCALE - 1)];
    *x = (e >> 17) * (*x >> O1_BITS) + ((e >> 8) & (O1_SCALE - 1));
    return uint8_t(e);
}

// The end-of-block check: every lane starts at L in the encoder and the
// decoder undoes its steps in exact reverse, so after each lane's last step
// its state is L again; any other final state means the block was changed
// or is decoded to another length than the one coded.
inline bool states_home(const uint32_t x[LANES]) {
    uint32_t diff = 0;
    for (int k = 0; k < LANES; k++) diff |= x[k] ^ L;
    return diff == 0;
}

// One order-0 block of 32 positions, lanes 0..31.
template <bool Checked>
inline bool dec_block_o0(uint32_t x[LANES], const uint8_t **w, const uint8_t *end,
                         const uint32_t *slots, uint8_t *out) {
    for (int k = 0; k < LANES; k++) {
        out[k] = step_o0(&x[k], slots);
        if (!refill<Checked>(&x[k], w, end)) return false;
    }
    return true;
}

// One order-1 round: lane k decodes position k*W + j in its context.
template <bool Checked>
inline bool dec_round_o1(uint32_t x[LANES], uint8_t ctx[LANES], const uint8_t **w,
                         const uint8_t *end, const uint32_t (*slots)[O1_SCALE], uint8_t *out,
                         uint32_t W) {
    for (int k = 0; k < LANES; k++) {
        const uint8_t s = step_o1(&x[k], slots[ctx[k]]);
        out[size_t(k) * W] = s;
        ctx[k] = s;
        if (!refill<Checked>(&x[k], w, end)) return false;
    }
    return true;
}

}  // namespace rans32
