// The per-symbol record of every static rANS encoder.
//
// Encoding symbol s (frequency f, cumulative frequency c, scale M) into state
// x computes x' = floor(x / f) * M + (x mod f) + c.  The record turns the
// division into a multiplication: with q = (x * recip) >> recip_shift equal
// to floor(x / f),
//     x' = x + bias + q * comp_freq = x - q*f + q*M + c      (comp_freq = M - f)
// `limit` is the renormalisation threshold of the codec that fills it.  Each
// codec fills the record by its own rule; only the layout is shared.
#pragma once

#include <cstdint>

namespace tessaloom {

struct SymbolCoder {
    uint32_t limit;        // renormalise while the state reaches this (codec-defined)
    uint32_t recip;        // reciprocal of the frequency, scaled by 2^recip_shift
    uint32_t bias;         // c, plus M - 1 when f = 1 (see rans8/table8.h)
    uint16_t comp_freq;    // M - f
    uint16_t recip_shift;  // shift of the reciprocal product, at least 32
};

static_assert(sizeof(SymbolCoder) == 16, "vector kernels gather the record as four 32-bit words");

}  // namespace tessaloom
