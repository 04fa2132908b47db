// Worst-case sizes of the 4x16 codec: the container's bound and the room
// each encoder kernel works in, which is that bound less the container's own
// bytes.
//
// The bound adds, in this order: 5 % growth of the data, the kernels' tables
// (order 1 included unless the flags' low byte is zero), the transform
// sections, the container's bytes, the larger state block of the 32-way
// kernels and the striped index (common/bound.h says why the order is fixed).
// The result is rounded up to an even number, plus 2.
#pragma once

#include <cstdint>

#include "common/bound.h"
#include "tessaloom/rans16.h"

namespace tessaloom {

// The container's bytes around a kernel block: a kernel works in the bound
// less these.
inline constexpr double RANS16_BOUND_CONTAINER = 20;

// The 32-way kernels' 32 states take 4 * (32 - 4) bytes more than the 4-way
// kernels' four.
inline constexpr double RANS16_BOUND_WIDE32 = 4 * (32 - 4);  // 112
static_assert(RANS16_BOUND_WIDE32 == 112);

// The striped index: one varint of at most 5 bytes per column, and the
// column count byte.
inline constexpr double RANS16_BOUND_STRIPE_COLUMN = 5;
inline constexpr double RANS16_BOUND_STRIPE_COUNT = 1;

// Stripe count of a flags word: bits 8 to 15, 0 meaning 4.
inline uint32_t stripe_count(int flags) {
    const uint32_t n = (uint32_t(flags) >> 8) & 0xFF;
    return n ? n : 4;
}

// rans16_compress_bound() before its final reduction to 32 bits; an input
// whose value here exceeds UINT32_MAX is refused by the encoder.
inline uint64_t rans16_bound64(uint32_t size, int flags) {
    double x = bound_add_tables(size * BOUND_GROWTH, flags & 0xFF);
    if (flags & FLAG_PACK) x = x + BOUND_PACK;
    if (flags & FLAG_RLE) x = x + BOUND_RLE;
    x = x + RANS16_BOUND_CONTAINER;
    if (flags & FLAG_WIDE32) x = x + RANS16_BOUND_WIDE32;
    if (flags & FLAG_STRIPE)
        x = x + (RANS16_BOUND_STRIPE_COLUMN * stripe_count(flags) + RANS16_BOUND_STRIPE_COUNT);
    const uint64_t r = uint64_t(x);
    return ((r + 1) & ~uint64_t(1)) + 2;
}

// Working capacity of an encoder kernel for n input bytes: the bound of a
// plain stream of that order (no transform, 4 states) less the container's
// bytes.  Returned in 64 bits: for n near 2^32 it no longer fits a uint32_t,
// and the kernels refuse such inputs instead of truncating the capacity.
inline uint64_t rans16_kernel_capacity(uint32_t n, int order) {
    return rans16_bound64(n, order ? 1 : 0) - uint64_t(RANS16_BOUND_CONTAINER);
}

}  // namespace tessaloom
