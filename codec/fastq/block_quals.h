// The quality stream of a FASTQ block: every read's qualities, one read
// after the other, as many as its bases.
//
// The stream is a method byte and its body: a side stream (block_side.h) of
// the bytes, or the block's own context model of qualities
// (quals_model.h); the encoder writes the side stream at levels 1 to 6 and
// the smallest of both at 7 to 9.  The decoder knows the reads' lengths and refuses a
// stream that does not give exactly their sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

enum : uint8_t { QUALS_SIDE = 0, QUALS_MODEL = 1 };

// Room enough for encode_quals() on `size` qualities of `count` reads.
size_t quals_bound(size_t size, size_t count);

size_t encode_quals(const uint8_t *quals, size_t size, const uint32_t *lengths, size_t count, int level,
                    uint8_t *out, size_t cap);

bool decode_quals(const uint8_t *in, size_t n, const uint32_t *lengths, size_t count, size_t size,
                  uint8_t *quals);

}  // namespace tessaloom::fastq
