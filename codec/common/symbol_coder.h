// The encoder's per-symbol record and the constants of the 4x16 coding step;
// the 4x8 codec (rans8/table8.h) fills the same record with its own rule.
//
// A static rANS encoder maps state x and a symbol of frequency f and start c
// (out of a total 2^S) to
//     x' = (x div f) * 2^S + (x mod f) + c.
// The division is replaced by a multiplication with a rounded-up reciprocal:
// with s the smallest integer such that 2^s >= f, recip = ceil(2^(s+31) / f)
// and q = (x * recip) >> (s + 31) equals x div f exactly for every x < 2^31
// (the rounding error of recip is below f / 2^(s+31) <= 2^-31 per unit of x,
// too small to carry q across an integer for such x).  Then
//     x' = x + bias + q * comp_freq,  comp_freq = 2^S - f,  bias = c,
// because x + q * (2^S - f) = q * 2^S + (x - q * f).  f = 1 has no 32-bit
// reciprocal of that form; recip = 2^32 - 1 and shift 32 give q = x - 1 for
// x >= 1, and bias = c + 2^S - 1 adds back the missing 2^S - 1.
//
// States live in [RANS16_STATE_LOWER, 2^31).  Before coding, a state at or
// above limit = f * 2^(31-S) sheds its low 16 bits; then x' < 2^31 again.
#pragma once

#include <cstdint>

namespace tessaloom {

// Lower bound L of every coder state between steps.
inline constexpr uint32_t RANS16_STATE_LOWER = 0x8000;
// Order-0 probability precision: frequencies sum to 2^12.
inline constexpr uint32_t RANS16_O0_SHIFT = 12;
inline constexpr uint32_t RANS16_O0_TOTAL = 1u << RANS16_O0_SHIFT;

// Field order and widths are part of the codec's vocabulary (the vector
// encoders transpose these records lane by lane); keep them as they are.
struct SymbolCoder {
    uint32_t limit;        // renormalise when x >= limit
    uint32_t recip;        // rounded-up reciprocal of the frequency
    uint32_t bias;         // start (plus 2^S - 1 when f = 1)
    uint16_t comp_freq;    // 2^S - f, 0 when f = 2^S
    uint16_t recip_shift;  // 32 + s - 1, or 32 when f = 1
};
static_assert(sizeof(SymbolCoder) == 16, "SymbolCoder is four 32-bit words");

// The reciprocal of f and its shift (recip_shift) depend on f alone, not on
// the precision; tabulated once for f = 1 .. 4096 so that filling 65536
// order-1 records costs no division.
struct SymbolReciprocal {
    uint32_t recip;
    uint32_t shift;
};

inline constexpr SymbolReciprocal symbol_reciprocal_of(uint32_t freq) {
    if (freq < 2) return {0xFFFFFFFFu, 32};
    uint32_t bits = 0;
    while ((1u << bits) < freq) bits++;
    return {uint32_t(((uint64_t(1) << (bits + 31)) + freq - 1) / freq), bits - 1 + 32};
}

struct SymbolReciprocalTable {
    SymbolReciprocal r[4097];
    constexpr SymbolReciprocalTable() : r{} {
        for (uint32_t f = 0; f <= 4096; f++) r[f] = symbol_reciprocal_of(f);
    }
};
inline constexpr SymbolReciprocalTable kSymbolReciprocals{};

// Fills the record of a symbol with frequency freq (1 .. 2^shift) and
// cumulative start `start`, for probabilities out of 2^shift (10 or 12).
inline void symbol_coder_init(SymbolCoder &s, uint32_t start, uint32_t freq, uint32_t shift) {
    const uint32_t total = 1u << shift;
    const SymbolReciprocal r = kSymbolReciprocals.r[freq];
    s.limit = freq << (31 - shift);
    s.comp_freq = uint16_t(total - freq);
    s.recip = r.recip;
    s.recip_shift = uint16_t(r.shift);
    s.bias = freq < 2 ? start + total - 1 : start;
}

// Fills the 256 records of a table whose present symbols (freq[j] > 0) sum
// to 2^shift, starts assigned in increasing byte order.  Absent symbols keep
// whatever their record held; no input byte ever selects them.
inline void symbol_coders_build(SymbolCoder coders[256], const uint32_t freq[256], uint32_t shift) {
    uint32_t start = 0;
    for (int j = 0; j < 256; j++) {
        if (!freq[j]) continue;
        symbol_coder_init(coders[j], start, freq[j], shift);
        start += freq[j];
    }
}

}  // namespace tessaloom
