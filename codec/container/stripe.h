// The striped stream, which both containers (4x16 and adaptive arithmetic)
// write and read the same way:
//   flags | decoded length (varint) | N | N column stream sizes (varints)
//   | N column streams
// The flags byte is the request's with FLAG_NOSIZE cleared: the length is
// always written.  Column i holds input bytes i, i + N, i + 2N, ...
// (transforms/stripe.h deals them), 1 <= N <= 255, and each column stream is
// a plain, non-striped FLAG_NOSIZE stream of the container's own kind, made
// and read by the container's entry points, which each side takes as a
// callback.
#pragma once

#include <cstdint>

#include "common/varint.h"

namespace tessaloom {

// The longest index of n columns: flags byte, a length varint, N, and a size
// varint per column, each varint at its longest.
inline constexpr uint32_t stripe_index_max(uint32_t n) {
    return 1 + VARINT_MAX_BYTES + 1 + VARINT_MAX_BYTES * n;
}

// A container's encoder of one plain stream, its compress_into entry point:
// *out_size is the room at out on entry and the stream's length on return;
// null when the stream does not fit.  It must be deterministic: the same
// call writes the same bytes.
using StripeColumnEncoder = uint8_t *(*)(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size, int flags);

// The flags words tried on a column, in order of preference: the smallest
// stream wins, a tie keeping the earlier.
struct StripeCandidates {
    int count;
    int flags[4];
};

// How a container codes its columns: column i tries rows[i] while there is
// one, the last row from then on (n_rows >= 1); a column stream of limit
// bytes or more is not taken.
struct StripeColumnCoder {
    StripeColumnEncoder encode;
    const StripeCandidates *rows;
    uint32_t n_rows;
    uint32_t limit;
};

// Writes the striped stream of the in_size bytes at in in n columns
// (1 <= n <= 255) into the cap bytes at out; flags is the request's flags
// byte.  False when the stream does not fit, when no candidate of a column
// does, or when an allocation fails; otherwise *out_size is its length.
bool stripe_encode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap, uint8_t flags,
                   uint32_t n, const StripeColumnCoder &coder, uint32_t *out_size);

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
