// The coding loops of the early 32-way codec, one scalar reference and one
// AVX2 variant per direction and order; both write and read the same bytes.
// The entry points (rans32.cpp) build the tables and pick a variant.
//
// Encoders code n input bytes with the given records, writing words down
// from `high` and never below `floor` + 128 (room for the states): they
// return the address of the flushed states, or null when the next round
// would not fit.  Decoders read the 32 states at p, the words after them up
// to `end`, and write n bytes to out; they return false when a word would
// have to come from beyond `end` or when the block does not end with every
// lane back at L.
#pragma once

#include <cstdint>

#include "common/arch.h"
#include "rans32/rans32_core.h"

namespace rans32 {

// One variant of every kernel.
struct KernelSet {
    uint8_t *(*enc_o0)(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint8_t *floor,
                       uint8_t *high);
    uint8_t *(*enc_o1)(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                       uint8_t *floor, uint8_t *high);
    bool (*dec_o0)(const uint8_t *p, const uint8_t *end, const uint32_t *slots, uint8_t *out,
                   uint32_t n);
    bool (*dec_o1)(const uint8_t *p, const uint8_t *end, const uint32_t (*slots)[O1_SCALE],
                   uint8_t *out, uint32_t n);
};

// The scalar reference (rans32_scalar.cpp) and, on x86, the AVX2 variant
// (rans32_avx2.cpp, compiled for AVX2 by function attributes: run it only
// where cpu_has_avx2() holds).
extern const KernelSet kScalarKernels;
#ifdef TESSALOOM_X86
#define RANS32_HAVE_AVX2_KERNELS 1
extern const KernelSet kAvx2Kernels;
#endif

// Shared pieces of both variants (rans32_scalar.cpp).
// Order 0: starts the 32 lanes fresh with the n mod 32 tail, last position
// first (fresh lanes: no words); returns the write position, `high`.
uint8_t *enc_o0_start(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t x[LANES],
                      uint8_t *high);
// Order 0: blocks b .. n/32 - 1 from the states x and words w, every word
// checked against end, then the n mod 32 tail from the final states (one
// step, no words); false when a word lies past end or a final state is not
// L (states_home).
bool dec_o0_rest(uint32_t x[LANES], const uint8_t *w, const uint8_t *end, const uint32_t *slots,
                 uint8_t *out, uint32_t n, uint32_t b);
// Order 1: starts the 32 lanes fresh with lane 31's positions from n-1 down
// to 32W, one word at most each, written down from `high`; returns the write
// position, or null when they would not fit above floor.
uint8_t *enc_o1_start(const uint8_t *in, uint32_t n, const SymbolCoder (*coders)[256],
                      uint32_t x[LANES], uint8_t *high, const uint8_t *floor);
// Order 1: rounds j .. W-1 (contexts ctx) with every word checked against
// end, then lane 31 decodes positions 32W .. n-1; false when a word lies
// past end or a final state is not L.
bool dec_o1_rest(uint32_t x[LANES], uint8_t ctx[LANES], const uint8_t *w, const uint8_t *end,
                 const uint32_t (*slots)[O1_SCALE], uint8_t *out, uint32_t n, uint32_t j);

// The kernels to run: AVX2 where the processor has it (asked once) and it
// has not been switched off, else the scalar reference.
const KernelSet &kernels();
bool use_avx2();
// Switches the AVX2 kernels off (false) or back on where the processor has
// them (true).  For tests and benchmarks; set it before coding starts.
void set_avx2(bool allow);
// Whether the processor (and its operating system) supports AVX2.
bool cpu_has_avx2();

}  // namespace rans32
