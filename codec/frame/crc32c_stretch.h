// The stretch lengths of the interleaving CRC-32C kernels and their zero
// maps, shared by the x86 and arm64 kernels.
//
// A kernel codes three equal stretches at once, one dependency chain each,
// so the instruction's latency (3 cycles on current x86 and arm64 cores, 1
// per cycle throughput) is covered three times over; the join costs two
// applications of the zero map (eight table loads).  Long stretches while
// the input lasts, then short ones, then one chain of 8-byte steps: what
// is left after the short stretches is under 3 * kCrcShortStretch bytes.
#pragma once

#include <cstddef>

#include "frame/checksum_kernels.h"

namespace tessaloom::frame {

inline constexpr size_t kCrcLongStretch = 4096;
inline constexpr size_t kCrcShortStretch = 256;

// The zero map over one stretch of `len` (kCrcLongStretch or
// kCrcShortStretch), built at first use; null while another thread is
// building it, and the kernel then takes its single-chain loop, which gives
// the same checksum (common/build_once.h).
const Crc32cZeros *crc32c_zeros_for_stretch(size_t len);

}  // namespace tessaloom::frame
