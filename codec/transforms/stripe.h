// Striping: a buffer of `size` bytes dealt round-robin to n byte columns
// (1 <= n <= 255).  Column i holds bytes i, i + n, i + 2n, ...; its length
// is size / n, plus one when i < size mod n.  The columns lie end to end in
// column order, so column i starts at the sum of the lengths before it.
//
// Both containers (4x16 and adaptive arithmetic) store a striped stream as
//   flags | decoded length (varint) | N | N column stream sizes (varints)
//   | N column streams
// where each column stream is a plain, non-striped FLAG_NOSIZE stream of the
// container's own kind; the decoding of that layout lives here once.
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

// A container's decoder of one plain stream, as its entry point takes it:
// *out_size is the capacity (for FLAG_NOSIZE streams, the exact length) on
// entry and the decoded length on return; null on any fault.
using StripeColumnDecoder = uint8_t *(*)(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size);

// Decodes a striped stream (in_size >= 1, in[0] the flags byte).  The index
// is checked whole (N >= 1, every column size non-zero, their sum within the
// input) before anything is allocated; a column stream that is itself
// striped is refused, since accepting one would let a hostile stream nest
// without bound; each column decoder gets exactly its column's bytes and
// must decode them to exactly its length.  With out given, *out_size is
// its capacity and must reach the decoded length; with out null the result
// is malloc'd, for decoded lengths up to max_len.  Returns the output, or
// null (nothing allocated is left behind).
uint8_t *stripe_decode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t *out_size,
                       uint32_t max_len, StripeColumnDecoder decode_column);

}  // namespace tessaloom
