// The framed .tsl format (docs/formats/tessaloom.md): a file header, then
// blocks coded independently, then an end record.  All integers are little
// endian; every header and record carries a CRC-32C of its own bytes, every
// block a CRC-32C of its raw bytes.
//
//   file header  16 bytes: magic 89 54 53 4C, version, 3 zero bytes,
//                block size (u32), CRC of bytes 0..11
//   block        24-byte record: 'B', codec, 2 zero bytes, flags (u32),
//                raw size (u32), coded size (u32), CRC of the raw bytes,
//                CRC of bytes 0..19; then the coded bytes
//   end          24-byte record: 'E', 3 zero bytes, block count (u64),
//                total raw size (u64), CRC of bytes 0..19
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

constexpr uint8_t kMagic[4] = {0x89, 'T', 'S', 'L'};
constexpr uint8_t kVersion = 1;
constexpr size_t kFileHeaderSize = 16;
constexpr size_t kRecordSize = 24;
constexpr uint8_t kBlockTag = 'B';
constexpr uint8_t kEndTag = 'E';

// Block sizes: at least 1 KiB, at most 1 GiB, so that every size fits the
// codecs' 32-bit lengths with room for their bounds.
constexpr uint32_t kMinBlockSize = 1u << 10;
constexpr uint32_t kMaxBlockSize = 1u << 30;
constexpr uint32_t kDefaultBlockSize = 1u << 20;
// FASTQ text without -B: larger blocks give the name and base models more
// to learn from (and records longer than a block are rare at this size).
constexpr uint32_t kFastqBlockSize = 8u << 20;

enum class Codec : uint8_t { stored = 0, rans16 = 1, range = 2, fastq = 3 };

// Name of a codec as the program shows it ("stored", "rans16", "range",
// "fastq"), or
// null for a value with no codec.
const char *codec_name(uint8_t codec);

struct BlockRecord {
    uint8_t codec = 0;
    uint32_t flags = 0;    // the flags word the block was coded with (0 when stored)
    uint32_t raw_size = 0;
    uint32_t coded_size = 0;
    uint32_t raw_crc = 0;  // CRC-32C of the raw bytes
};

struct EndRecord {
    uint64_t blocks = 0;
    uint64_t total = 0;  // sum of the raw sizes
};

void write_file_header(uint8_t out[kFileHeaderSize], uint32_t block_size);
void write_block_record(uint8_t out[kRecordSize], const BlockRecord &b);
void write_end_record(uint8_t out[kRecordSize], const EndRecord &e);

// Parsers: an empty text when the bytes are valid, else why not.
std::string parse_file_header(const uint8_t in[kFileHeaderSize], uint32_t &block_size);
// A record is a block or the end: `is_end` tells which was read.  A block's
// sizes are checked against the frame's block size: 1 <= raw <= block size,
// coded == raw when stored, 1 <= coded < raw otherwise (the encoder stores
// any block that does not shrink).
std::string parse_record(const uint8_t in[kRecordSize], uint32_t block_size, bool &is_end,
                         BlockRecord &b, EndRecord &e);

}  // namespace tsl
