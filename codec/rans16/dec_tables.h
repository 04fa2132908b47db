// Decoder table layouts of the 4x16 kernels, built from a validated model.
//
// A model (O0Freqs, O1Freqs) gives every symbol a frequency f and a start c;
// the symbol owns slots c .. c+f-1 of a row of 2^S slots, assigned in
// increasing byte order.  Decoding looks up slot m = x mod 2^S and needs the
// symbol, f and the offset m - c.  The layouts hold that triple differently:
//
//   O0Slots          per slot: symbol byte + 32-bit (f | offset << 16)
//   symbol rows      per slot: symbol byte; f and c from a per-symbol pair
//   packed entries   per slot: symbol | offset << 8 | f << FreqShift, one
//                    32-bit load; FreqShift = 20 for 12-bit and 18 for
//                    10-bit rows.  At 12 bits f = 4096 wraps to 0: such a row
//                    has a single symbol, and a reader must either not need f
//                    there (order 0: every slot gives that symbol) or read a
//                    stored 0 back as 4096.
//
// All layouts give the same decoded bytes.
#pragma once

#include <cstdint>

#include "rans16/freq.h"

namespace tessaloom {

// Order-0 slots of the scalar decoders.
struct O0Slots {
    uint32_t fo[RANS16_O0_TOTAL];   // f | (m - c) << 16
    uint8_t sym[RANS16_O0_TOTAL];
};

// Fills a row of symbol bytes (as many as the frequencies sum to) from a validated frequency row.
void slots_fill_symbols(const uint16_t freq[256], uint8_t *row);

// Fills a row of packed entries symbol | offset << 8 | f << freq_shift.
void slots_fill_packed(const uint16_t freq[256], uint32_t *row, uint32_t freq_shift);

// The order-0 layouts (model from freq_read_o0).
void o0_build_slots(const O0Freqs &model, O0Slots *t);
inline void o0_build_packed(const O0Freqs &model, uint32_t packed[RANS16_O0_TOTAL]) {
    slots_fill_packed(model.freq, packed, 20);
}

}  // namespace tessaloom
