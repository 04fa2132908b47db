// The coding step, the renormalisation and the block frame of every 4x16
// kernel, 4-way and 32-way alike: one definition each.
//
// Encoding runs from the end of the input to its start and writes 16-bit
// words downward from the top of the output capacity; the decoder reads them
// upward.  Per symbol the encoder first sheds 16 bits if the state is at or
// above the symbol's limit f * 2^(31-S), so that the coded state
// (x div f) * 2^S + (x mod f) + c stays below 2^31; the decoder's inverse
// leaves x = f * (x >> S) + (m - c) and pulls a word back in while x < 2^15.
// Since x >= 2^15 before the encoder's step, x' >= 2^15 * 2^S / f >= 2^15,
// so the two renormalisations mirror each other exactly: a state is in
// [2^15, 2^31) between steps on both sides.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/arch.h"
#include "common/bytes.h"
#include "common/symbol_coder.h"
#include "rans16/bound.h"

namespace tessaloom {

// ---------------------------------------------------------------- encoder

// If x >= limit: x >>= 16 and p -= 2 (the word stored at p - 2 is kept),
// without a branch, which would mispredict on high-entropy data.  Compilers
// tend to turn the plain conditional into a jump, so x86-64 builds use two
// conditional moves; the portable form is the definition (tests compare).
inline void rans_select_shed_portable(uint32_t &x, uint8_t *&p, uint32_t limit) {
    const uint32_t shift = uint32_t(x >= limit) << 4;  // 0 or 16
    p -= shift >> 3;
    x >>= shift;
}

inline void rans_select_shed(uint32_t &x, uint8_t *&p, uint32_t limit) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(TESSALOOM_X86_64)
    const uint32_t shed = x >> 16;
    uint8_t *const below = p - 2;
    __asm__("cmpl %[limit], %[x]\n\tcmovael %[shed], %[x]\n\tcmovaeq %[below], %[p]"
            : [x] "+r"(x), [p] "+r"(p)
            : [shed] "r"(shed), [below] "r"(below), [limit] "rm"(limit)
            : "cc");
#else
    rans_select_shed_portable(x, p, limit);
#endif
}

// One encoder step, branch-free renormalisation: the word is always stored at
// p - 2 and p moves down only when it is kept.  The caller guarantees two
// writable bytes below p (see rans_enc_room).
inline void rans_enc_put(uint32_t &x, uint8_t *&p, const SymbolCoder &s) {
    store_le16(p - 2, uint16_t(x));
    rans_select_shed(x, p, s.limit);
    const uint32_t q = uint32_t((uint64_t(x) * s.recip) >> s.recip_shift);
    x = x + s.bias + q * s.comp_freq;
}

// The same step with a conditional branch; better when words are rare (low
// entropy) and the branch is predictable.  Produces identical bytes.
inline void rans_enc_put_branchy(uint32_t &x, uint8_t *&p, const SymbolCoder &s) {
    if (x >= s.limit) {
        p -= 2;
        store_le16(p, uint16_t(x));
        x >>= 16;
    }
    const uint32_t q = uint32_t((uint64_t(x) * s.recip) >> s.recip_shift);
    x = x + s.bias + q * s.comp_freq;
}

// True when `symbols` more steps and the final flush of `states` states can
// run without writing below `floor` (the end of the frequency table).  Each
// step writes at most 2 bytes below the current p and the flush 4 per state.
// Coded data never come near this for inputs within the capacity rule, but
// the check keeps every input inside the buffer.
inline bool rans_enc_room(const uint8_t *p, const uint8_t *floor, uint32_t symbols, uint32_t states) {
    return size_t(p - floor) >= 2 * size_t(symbols) + 4 * size_t(states);
}

// Start of the downward word area: the top of the capacity, lowered by one
// byte when odd so that every word lands on an even address.
inline uint8_t *rans_enc_words_top(uint8_t *out, uint32_t cap) {
    uint8_t *p = out + cap;
    return p - (reinterpret_cast<uintptr_t>(p) & 1);
}

// Encoder prologue shared by all kernels: with out null, stores the capacity
// in *out_size and allocates it (*allocated = true); with a caller buffer,
// checks *out_size >= capacity.  Returns the output or null, writing nothing
// on failure.
inline uint8_t *rans_enc_open(uint8_t *out, uint32_t *out_size, uint64_t capacity, bool *allocated) {
    *allocated = false;
    if (capacity > 0xFFFFFFFFu) return nullptr;
    if (!out) {
        *out_size = uint32_t(capacity);
        out = static_cast<uint8_t *>(std::malloc(size_t(capacity)));
        *allocated = out != nullptr;
        return out;
    }
    return *out_size < capacity ? nullptr : out;
}

// Encoder epilogue: stores the final states below p (R[States-1] first, so R0
// ends up lowest), moves states and words down to follow the table that ends
// at table_end, and returns the block length.
template <int States>
inline uint32_t rans_enc_close(uint8_t *out, uint8_t *table_end, uint8_t *p, const uint8_t *top,
                               const uint32_t (&R)[States]) {
    for (int k = States - 1; k >= 0; k--) {
        p -= 4;
        store_le32(p, R[k]);
    }
    const size_t coded = size_t(top - p);
    std::memmove(table_end, p, coded);
    return uint32_t(size_t(table_end - out) + coded);
}

// Releases an output the kernel allocated itself; returns null for `return`.
inline uint8_t *rans_enc_fail(uint8_t *out, bool allocated) {
    if (allocated) std::free(out);
    return nullptr;
}

// ---------------------------------------------------------------- decoder

// Largest decoded length a kernel accepts.
inline constexpr uint32_t RANS16_OUT_MAX = 0x7FFFFFFE;

// Inverse step: with m = x mod 2^shift the slot, f the frequency of the
// slot's symbol and offset = m - start, the previous state is f * (x >> shift)
// + offset.  All arithmetic is modulo 2^32, so even a hostile table cannot
// make it undefined.
inline uint32_t rans_dec_advance(uint32_t x, uint32_t f, uint32_t offset, uint32_t shift) {
    return f * (x >> shift) + offset;
}

// pulled if x < 2^15, else x, without a branch (as rans_select_shed; the
// portable form is the definition).
inline uint32_t rans_select_low_portable(uint32_t x, uint32_t pulled) {
    const uint32_t mask = 0u - uint32_t(x < RANS16_STATE_LOWER);
    return (x & ~mask) | (pulled & mask);
}

inline uint32_t rans_select_low(uint32_t x, uint32_t pulled) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(TESSALOOM_X86_64)
    __asm__("cmpl %[lower], %[x]\n\tcmovbl %[pulled], %[x]"
            : [x] "+r"(x)
            : [pulled] "r"(pulled), [lower] "i"(RANS16_STATE_LOWER)
            : "cc");
    return x;
#else
    return rans_select_low_portable(x, pulled);
#endif
}

// Renormalisation without a bound test: the caller has checked that the word
// pointer has room for every load of the current batch.
inline void rans_dec_renorm(uint32_t &x, const uint8_t *&q) {
    const uint32_t take = x < RANS16_STATE_LOWER;
    x = rans_select_low(x, (x << 16) | load_le16(q));
    q += 2 * take;
}

// Renormalises four consecutive lanes, in lane order, from one 8-byte load:
// lane j takes the word after those of the earlier lanes that took one.
// Equal to four rans_dec_renorm calls, but the lanes do not wait for each
// other: all four tests are made first, and each lane's word position is a
// short prefix sum of them.  Needs 8 readable bytes at q.
inline void rans_dec_renorm4(uint32_t *x, const uint8_t *&q) {
    const uint64_t words = load_le64(q);
    uint32_t take[4];
    for (int j = 0; j < 4; j++) take[j] = x[j] < RANS16_STATE_LOWER;
    const uint32_t before[4] = {0, take[0], take[0] + take[1], take[0] + take[1] + take[2]};
    for (int j = 0; j < 4; j++) {
        const uint32_t pulled = (x[j] << 16) | (uint32_t(words >> (16 * before[j])) & 0xFFFF);
        x[j] = rans_select_low(x[j], pulled);
    }
    q += 2 * (before[3] + take[3]);
}

// Renormalisation near the end of the block: a word is taken only while two
// bytes remain.  False when the state needs a word and the block has none
// left: every word a decoder asks for was written by the encoder, so such a
// block is damaged (truncated, or announcing more symbols than it codes) and
// the decoder stops there instead of decoding the rest from nothing.
inline bool rans_dec_renorm_checked(uint32_t &x, const uint8_t *&q, const uint8_t *end) {
    if (x < RANS16_STATE_LOWER) {
        if (end - q < 2) return false;
        x = (x << 16) | load_le16(q);
        q += 2;
    }
    return true;
}

// The end-of-block check.  Every encoder starts its states at 2^15, and the
// decoder undoes its steps in exact reverse, so after the last symbol of a
// lane the state is 2^15 again: any other final state means the words, the
// states or the table were changed, or the block is decoded to a length
// other than the one coded.  (A lane that coded nothing stays at 2^15 from
// the start.)
template <int States>
inline bool rans_dec_states_home(const uint32_t (&R)[States]) {
    uint32_t diff = 0;
    for (int k = 0; k < States; k++) diff |= R[k] ^ RANS16_STATE_LOWER;
    return diff == 0;
}

// Reads `States` initial states at p; false if any is below the lower bound.
template <int States>
inline bool rans_dec_read_states(const uint8_t *p, uint32_t (&R)[States]) {
    bool ok = true;
    for (int k = 0; k < States; k++) {
        R[k] = load_le32(p + 4 * k);
        ok &= R[k] >= RANS16_STATE_LOWER;
    }
    return ok;
}

// Releases an output the decoder allocated itself; returns null for `return`.
inline uint8_t *rans_dec_fail(uint8_t *out, bool allocated) {
    if (allocated) std::free(out);
    return nullptr;
}

// Decoder output: the caller's buffer, or a new one of out_size bytes (at
// least one byte, so that a null result always means failure).
inline uint8_t *rans_dec_open(uint8_t *out, uint32_t out_size, bool *allocated) {
    *allocated = false;
    if (out) return out;
    out = static_cast<uint8_t *>(std::malloc(out_size ? out_size : 1));
    *allocated = out != nullptr;
    return out;
}

}  // namespace tessaloom
