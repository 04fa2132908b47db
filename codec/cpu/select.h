// Kernel selection of the 4x16 codec: which kernel codes a stream part,
// from its width and order, the processor's features and the library-wide
// mask `cpu_mask` (rans16_set_cpu).
//
// Encoders (no SSE4.1 encoders exist):
//   4-way                                   -> x4
//   32-way, AVX2-capable and CPU_ENC_AVX2   -> avx2, else x32
// Decoders, first row that holds:
//   4-way                                   -> x4
//   32-way, CPU_DEC_AVX2 and AVX2-capable   -> avx2
//   32-way, CPU_DEC_SSE4 and SSE4-capable   -> sse4
//   32-way                                  -> x32
// The features are queried once per process (cpu_features_once); the mask
// is read at every selection.  All variants of one width and order read and
// write the same blocks, so the choice never shows in a stream.
#pragma once

#include <atomic>
#include <cstdint>

#include "cpu/cpu_features.h"

namespace tessaloom {

// The processor-family mask (CPU_* bits of tessaloom/rans16.h), initially
// 0xFFFF; the early 32-way codec reads it too (rans32/rans32_kernels.h).
// rans16_set_cpu may change it at any time, also while other threads code:
// it is a relaxed atomic, each selection reads it once, a kernel once chosen
// runs to its end, and as every variant writes and reads the same blocks a
// call whose parts were chosen under different masks gives the same result.
extern std::atomic<int> cpu_mask;

using Rans16EncodeKernel = uint8_t *(*)(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
using Rans16DecodeKernel = uint8_t *(*)(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                        uint32_t out_size);

enum class Rans16Variant { x4, x32, sse4, avx2 };

// The selection tables as pure functions (wide: the part is 32-way).
Rans16Variant rans16_encoder_variant(bool wide, int mask, const CpuFeatures &cpu);
Rans16Variant rans16_decoder_variant(bool wide, int mask, const CpuFeatures &cpu);

// The kernel of each variant and order (order: the stream's order bit;
// only bit 0 counts).  A variant without a kernel of its own (sse4 for
// encoding: no SSE4.1 encoder exists, and the selection never picks one)
// names the scalar 32-way kernel of the same order.
Rans16EncodeKernel rans16_encoder_kernel(int order, Rans16Variant v);
Rans16DecodeKernel rans16_decoder_kernel(int order, Rans16Variant v);

// What the container calls: the kernel for (order, wide) on this processor
// under the current cpu_mask.
Rans16EncodeKernel rans16_select_encoder(int order, bool wide);
Rans16DecodeKernel rans16_select_decoder(int order, bool wide);

}  // namespace tessaloom
