// Striping: a buffer of `size` bytes dealt round-robin to n byte columns
// (1 <= n <= 255).  Column i holds bytes i, i + n, i + 2n, ...; its length
// is size / n, plus one when i < size mod n.  The columns lie end to end in
// column order, so column i starts at the sum of the lengths before it.
// The striped stream of both containers is coded column by column
// (container/stripe.h).
#pragma once

#include <cstdint>

namespace tessaloom {

// Length of column i.
inline uint32_t stripe_length(uint32_t size, uint32_t n, uint32_t i) {
    return size / n + (i < size % n ? 1 : 0);
}

// Deals the size bytes of in to the n columns written end to end at columns
// (size bytes in all).
void stripe_split(const uint8_t *in, uint32_t size, uint32_t n, uint8_t *columns);

// The inverse: interleaves the n columns at columns back into size bytes at
// out.
void stripe_join(const uint8_t *columns, uint32_t size, uint32_t n, uint8_t *out);

}  // namespace tessaloom
