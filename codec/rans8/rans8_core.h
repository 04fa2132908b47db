// The arithmetic shared by both orders of the 4x8 codec.
//
// Read this first.  A stream is
//     order (1) | compressed length = total - 9 (4) | raw length (4) |
//     frequency table | R0 R1 R2 R3 (4 bytes each) | renormalisation bytes
// all little-endian.  The encoder runs backwards over the input and writes
// bytes downwards from the end of its buffer; the decoder reads them forwards.
//
// Invariants.  A state lies in [L, 2^31) with L = 2^23 after every encoder
// step.  Before coding a symbol of frequency f the encoder sheds low bytes
// until the state is below f << 19 (at most two, since 2^31 >> 16 < 2^19);
// x in [f << 11, f << 19) then gives x' = floor(x/f) * 4096 + (x mod f) + c
// in [2^23, 2^31).  The decoder inverts the step, x = (x >> 12) * f + o, and
// pulls bytes back in while x < L: at most two, since x >= 2^11 after a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bound.h"
#include "common/bytes.h"
#include "rans8/table8.h"

namespace tessaloom {

constexpr uint32_t RANS8_L = 1u << 23;          // state lower bound
constexpr unsigned RANS8_SCALE_BITS = 12;      // probability scale 4096
constexpr uint32_t RANS8_SCALE = 1u << RANS8_SCALE_BITS;
constexpr uint32_t RANS8_TOTAL = RANS8_SCALE - 1;  // the encoder's table total
constexpr uint32_t RANS8_HEADER = 9;           // order, compressed and raw lengths
constexpr uint32_t RANS8_STATES = 16;          // four flushed 32-bit states
constexpr uint32_t RANS8_MAX_RAW = 0x7FFFFFFE; // largest raw length a decoder accepts
// A group of four decode steps consumes at most two bytes per state.
constexpr uint32_t RANS8_GROUP_BYTES = 8;

// limit = f << 19: ((L >> 12) << 8) * f, the state bound before a step.
constexpr CoderRule RANS8_RULE = {RANS8_SCALE_BITS, 0};

// Encoder output buffer: floor(1.05 n + 198147 + 9) bytes, the growth, the
// largest order-1 table and the header (common/bound.h).  The coder writes
// downwards from its end.
inline size_t rans8_buffer_size(uint32_t n) {
    return size_t(BOUND_GROWTH * double(n) + BOUND_O1_TABLE + double(RANS8_HEADER));
}

// Puts one symbol into state *x, writing renormalisation bytes below *pp.
// Branch-free: both possible bytes are stored and the pointer moves only
// for those shed, so the caller keeps two writable bytes below *pp.
inline void rans8_put(uint32_t *x, uint8_t **pp, const SymbolCoder &sc) {
    uint32_t v = *x;
    uint8_t *p = *pp;
    for (int i = 0; i < 2; i++) {
        const uint32_t shed = v >= sc.limit;  // 0 or 1
        p[-1] = uint8_t(v);
        p -= shed;
        v >>= 8 * shed;
    }
    *pp = p;
    const uint32_t q = uint32_t((uint64_t(v) * sc.recip) >> sc.recip_shift);
    *x = v + sc.bias + q * sc.comp_freq;
}

// Flushes the four states below *pp (R0 at the lowest address).
inline void rans8_flush(uint8_t **pp, const uint32_t R[4]) {
    *pp -= RANS8_STATES;
    for (int k = 0; k < 4; k++) store_le32(*pp + 4 * k, R[k]);
}

// Refills one state from bytes that are known to be there (branch-free: a
// byte is read in any case and consumed only when the state needs it).
inline void rans8_refill_unchecked(uint32_t *x, const uint8_t **pp) {
    const uint8_t *p = *pp;
    uint32_t v = *x;
    for (int i = 0; i < 2; i++) {
        const bool need = v < RANS8_L;
        v = need ? (v << 8) | *p : v;
        p += need;
    }
    *x = v;
    *pp = p;
}

// Refills two states without bounds checks: each takes at most two bytes.
// The caller guarantees five readable bytes at *pp (four consumed at most,
// one more read and left).
inline void rans8_renorm_pair(uint32_t *x0, uint32_t *x1, const uint8_t **pp) {
    rans8_refill_unchecked(x0, pp);
    rans8_refill_unchecked(x1, pp);
}

// Refills one state, at most two bytes, only while input remains.  False
// when the state is still below L because the stream ran out of bytes: every
// byte a decoder asks for was written by the encoder, so the stream is
// damaged (cut short, or announcing more bytes than it codes) and the
// decoder stops there.
inline bool rans8_renorm_bounded(uint32_t *x, const uint8_t **pp, const uint8_t *end) {
    const uint8_t *p = *pp;
    for (int i = 0; i < 2 && *x < RANS8_L && p < end; i++) *x = (*x << 8) | *p++;
    *pp = p;
    return *x >= RANS8_L;
}

// Refills R0..R3 in that order after a group of four steps: the fast form
// while at least RANS8_GROUP_BYTES remain, the bounded form near the end;
// false when a state could not be refilled.
inline bool rans8_renorm_group(uint32_t R[4], const uint8_t **pp, const uint8_t *end) {
    if (end - *pp > ptrdiff_t(RANS8_GROUP_BYTES)) {
        rans8_renorm_pair(&R[0], &R[1], pp);
        rans8_renorm_pair(&R[2], &R[3], pp);
        return true;
    }
    bool ok = true;
    for (int k = 0; k < 4; k++) ok &= rans8_renorm_bounded(&R[k], pp, end);
    return ok;
}

// The end-of-stream check: the encoder starts all four states at L and the
// decoder undoes its steps in exact reverse, so after each lane's last step
// (renormalisation included) its state is L again; any other final state
// means the stream was changed or is decoded to another length.
inline bool rans8_states_home(const uint32_t R[4]) {
    return ((R[0] ^ RANS8_L) | (R[1] ^ RANS8_L) | (R[2] ^ RANS8_L) | (R[3] ^ RANS8_L)) == 0;
}

// Completes a stream whose table ends at `table_end` and whose states were
// flushed to `low` (the coded bytes run from low to the end of the buffer at
// `high`): moves them behind the table, writes the header and returns the
// stream length.
inline uint32_t rans8_finish(uint8_t *out, uint8_t *table_end, const uint8_t *low,
                             const uint8_t *high, int order, uint32_t n) {
    const size_t coded = size_t(high - low);
    std::memmove(table_end, low, coded);
    const uint32_t total = uint32_t(size_t(table_end - out) + coded);
    out[0] = uint8_t(order);
    store_le32(out + 1, total - RANS8_HEADER);
    store_le32(out + 5, n);
    return total;
}

// Decoder preamble shared by both orders: the stream is at least min_size
// bytes, carries `order`, a compressed length equal to in_size - 9 and a raw
// length the decoder accepts.  Returns false otherwise.
inline bool rans8_check_header(const uint8_t *in, uint32_t in_size, uint32_t min_size, int order,
                               uint32_t *raw) {
    if (!in || in_size < min_size || in[0] != order) return false;
    if (load_le32(in + 1) != in_size - RANS8_HEADER) return false;
    *raw = load_le32(in + 5);
    return *raw <= RANS8_MAX_RAW;
}

// Reads the four states at p; each must be at least L.
inline bool rans8_load_states(const uint8_t *p, uint32_t R[4]) {
    for (int k = 0; k < 4; k++) {
        R[k] = load_le32(p + 4 * k);
        if (R[k] < RANS8_L) return false;
    }
    return true;
}

}  // namespace tessaloom
