// Frequency models of the early 32-way codec: normalisation, table writing
// (the 4x8 codec's layout, from the library) and the decoders' slot tables.
#pragma once

#include <cstdint>

#include "rans32/rans32_core.h"

namespace rans32 {

// Order 0: scales the byte counts of n bytes to a total of 4095 with
// floor(C * 4096/n + 0.499) taken as one fused multiply-add.  n = 0 (no
// counts) gives F[0] = 4095.
void normalise_o0(uint32_t F[256], uint32_t n);

// Order 1: scales one context row whose counts total T to 512 with
// floor(C * 512/T).
void normalise_o1(uint32_t F[256], uint32_t T);

// Settles the scaled frequencies F (sum `sum`, most frequent symbol M) to
// exactly `total`: a shortfall goes to M; an excess is taken from M while it
// has more, else M drops to 1 and the symbols 0, 1, ... give up the rest,
// each keeping at least 1.
void settle_total(uint32_t F[256], int M, uint32_t sum, uint32_t total);

// Counts, normalises and writes the order-0 table at p, filling coders[s]
// for every listed symbol.  Returns the table end (at most 772 bytes on).
uint8_t *build_o0(const uint8_t *in, uint32_t n, uint8_t *p, SymbolCoder coders[256]);

// The same for order 1 with lane shares of W = n/32 bytes; F is a zeroed
// 256 x 256 work table.  Returns the table end.
uint8_t *build_o1(const uint8_t *in, uint32_t n, uint8_t *p, uint32_t (*F)[256],
                  SymbolCoder (*coders)[256]);

// Reads an order-0 table at p (every byte below end) into the 4096-entry
// slot table, zeroed by the caller.  Returns the table end, or null when the
// table runs to end, a run passes 255 or the total passes 4096.
const uint8_t *read_o0(const uint8_t *p, const uint8_t *end, uint32_t slots[O0_SCALE]);

// The same for an order-1 context list into 256 zeroed rows of 512 entries;
// a frequency of 0 stands for 512 and each context's total is at most 512.
const uint8_t *read_o1(const uint8_t *p, const uint8_t *end, uint32_t (*slots)[O1_SCALE]);

}  // namespace rans32
