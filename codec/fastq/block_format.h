// The constants of a coded FASTQ block (docs/formats/fastq.md), shared by
// its encoder and decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// First byte of every coded block.
inline constexpr uint8_t FASTQ_BLOCK_VERSION = 1;

// The layout byte.  Bits 0-1: the line ends; bits 2-3: the '+' lines; bit 4:
// the last line has no line end.  Other bits are 0.
enum : uint8_t {
    LAYOUT_EOL_SHIFT = 0,
    LAYOUT_PLUS_SHIFT = 2,
    LAYOUT_NO_FINAL_EOL = 0x10,
    LAYOUT_KNOWN_BITS = 0x1F,
};
// The value of each two-bit field: one choice for the whole block, or a
// bitmap with one bit per record (set: CRLF, or the '+' line repeats the
// name).
enum : uint8_t { LAYOUT_ALL_CLEAR = 0, LAYOUT_ALL_SET = 1, LAYOUT_PER_RECORD = 2 };

// The smallest record: "@\n\n+\n\n" (five bytes when its last line end is
// missing).  So a block of raw_size bytes holds at most raw_size / 5 + 1
// records.
inline constexpr size_t FASTQ_MIN_RECORD = 6;

// The read-length stream: its first byte.
enum : uint8_t {
    LENGTHS_CONSTANT = 0,  // one varint, the length of every read
    LENGTHS_VARINTS = 1,   // a varint k, then a side stream of k bytes: a varint per read
};

// Sizes beyond 32 bits are never coded (every count and size is a varint of
// at most 32 bits).
inline constexpr uint64_t FASTQ_MAX_SIZE = 0xFFFFFFFFu;

}  // namespace tessaloom::fastq
