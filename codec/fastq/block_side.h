// A byte stream of a FASTQ block coded by the library's general codecs: the
// read lengths and (unless their own model codes them) the qualities.
//
// The stream is a method byte and the codec's stream: stored bytes, a 4x16
// rANS stream or an adaptive arithmetic stream, which carry their own
// length; the decoder also knows the length to expect and refuses any
// other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

enum : uint8_t { SIDE_STORED = 0, SIDE_RANS16 = 1, SIDE_RANGE = 2 };

// Room enough for side_encode() on n bytes.
size_t side_bound(size_t n);

// Codes in[0..n) into out[0..cap), trying the candidates `level` allows and
// keeping the smallest.  Returns the coded length, or 0 when it does not fit
// or memory is short.
size_t side_encode(const uint8_t *in, size_t n, int level, uint8_t *out, size_t cap);

// Codes in[0..n) into out[0..cap) with the 4x16 rANS coder at order 1,
// packing and run lengths where they pay, or stored when that is not
// smaller: one pass, static tables.
// Returns the coded length, or 0 when it does not fit or memory is short.
size_t side_encode_fast(const uint8_t *in, size_t n, uint8_t *out, size_t cap);

// Decodes a side stream of n bytes into exactly `size` bytes at out; false
// when it is damaged or gives another length.
bool side_decode(const uint8_t *in, size_t n, uint8_t *out, size_t size);

}  // namespace tessaloom::fastq
