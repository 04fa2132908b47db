// Worst-case stream length of the 4x16 container.
//
// The sum is taken in double precision and in a fixed order, so that every
// implementation arrives at the same integer: 5 % expansion of the data,
// the table and state overhead of the kernels (order 1 included unless the
// flags' low byte is zero), the transform sections, the container header,
// the larger state block of the 32-way kernels and the striped index.  The
// result is rounded up to an even number, plus 2.
#include <cstdint>

#include "rans16/container.h"

namespace tessaloom {

uint64_t container_bound64(uint32_t size, int flags) {
    double x = size * 1.05;
    if (flags & 0xFF) {
        x = x + 198147;
        x = x + 4;
        x = x + 771;
        x = x + 4;
    } else {
        x = x + 771;
        x = x + 4;
    }
    if (flags & FLAG_PACK) x = x + 1;
    if (flags & FLAG_RLE) x = x + 776;
    x = x + 20;
    if (flags & FLAG_WIDE32) x = x + 112;
    if (flags & FLAG_STRIPE) x = x + (5.0 * stripe_count(flags) + 1);
    const uint64_t r = uint64_t(x);
    return ((r + 1) & ~uint64_t(1)) + 2;
}

}  // namespace tessaloom

extern "C" uint32_t rans16_compress_bound(uint32_t size, int flags) {
    return uint32_t(tessaloom::container_bound64(size, flags));
}
