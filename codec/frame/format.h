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

#include <tessaloom/frame.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace tessaloom::frame {

constexpr uint8_t kMagic[4] = {0x89, 'T', 'S', 'L'};
constexpr uint8_t kVersion = 1;
constexpr size_t kFileHeaderSize = 16;
constexpr size_t kRecordSize = 24;
constexpr uint8_t kBlockTag = 'B';
constexpr uint8_t kEndTag = 'E';

// Block sizes (tessaloom/frame.h): at least 1 KiB, at most 1 GiB, so that
// every size fits the codecs' 32-bit lengths with room for their bounds.
constexpr uint32_t kMinBlockSize = TESSALOOM_FRAME_MIN_BLOCK_SIZE;
constexpr uint32_t kMaxBlockSize = TESSALOOM_FRAME_MAX_BLOCK_SIZE;
constexpr uint32_t kDefaultBlockSize = TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE;

enum class Codec : uint8_t {
    stored = TESSALOOM_FRAME_STORED,
    rans16 = TESSALOOM_FRAME_RANS16,
    range = TESSALOOM_FRAME_RANGE,
};

// A failure's text, in a buffer of its own (no allocation): the decoder's
// messages name a block, a byte offset and what is wrong.
struct Message {
    static constexpr size_t kSize = 256;
    char text[kSize] = "";
    bool empty() const { return text[0] == 0; }
    void clear() { text[0] = 0; }
    // printf-style; cut at kSize - 1 characters.
    void set(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // "<prefix><current text>"
    void prefix(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

// Name of a codec as the program shows it ("stored", "rans16", "range"), or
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

// Parsers: TESSALOOM_FRAME_OK when the bytes are valid, else the code
// (TESSALOOM_FRAME_EFORMAT for a foreign magic number or version,
// TESSALOOM_FRAME_EDAMAGED otherwise) with `why` saying what is wrong.
int parse_file_header(const uint8_t in[kFileHeaderSize], uint32_t &block_size, Message &why);
// A record is a block or the end: `is_end` tells which was read.  A block's
// sizes are checked against the frame's block size: 1 <= raw <= block size,
// coded == raw when stored, 1 <= coded < raw otherwise (the encoder stores
// any block that does not shrink).
int parse_record(const uint8_t in[kRecordSize], uint32_t block_size, bool &is_end, BlockRecord &b, EndRecord &e,
                 Message &why);

}  // namespace tessaloom::frame
