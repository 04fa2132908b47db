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
#include "cpu/cpu_features.h"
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
// (x86/rans32_avx2.cpp, compiled for AVX2 by function attributes: run it
// only where the selection below picks it).
extern const KernelSet kScalarKernels;
#ifdef TESSALOOM_X86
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

// ---------------------------------------------------------------- selection
//
// The 4x16 codec's scheme (cpu/select.h): the variant is a pure function of
// the library-wide processor-family mask (tessaloom::cpu_mask, set by
// rans16_set_cpu; its encoder and decoder AVX2 bits count here as there) and
// the processor's features, so that a test reads the whole table:
//   encoders: CPU_ENC_AVX2 and AVX2-capable   -> avx2, else scalar
//   decoders: CPU_DEC_AVX2 and AVX2-capable   -> avx2, else scalar
// The features are queried once per process (cpu_features_once); the mask
// is read once per call, at its selection.  Both variants write and read the
// same streams, so the mask may change at any time, also while other
// threads code.
enum class Variant { scalar, avx2 };

Variant encoder_variant(int mask, const tessaloom::CpuFeatures &cpu);
Variant decoder_variant(int mask, const tessaloom::CpuFeatures &cpu);

// The kernels of a variant: kAvx2Kernels for avx2 on x86; elsewhere, where
// the selection never picks avx2 (the processor query reports no feature),
// the scalar reference.
const KernelSet &kernels_of(Variant v);

// What the entry points call: the kernels of the variant selected for
// encoding (decoding) on this processor under the current mask.
const KernelSet &encoder_kernels();
const KernelSet &decoder_kernels();

// Whether this processor (and its operating system) can run the AVX2
// kernels: the variants a test or benchmark can compare here.
bool cpu_has_avx2();

}  // namespace rans32
