#include "frame.h"

#include <cstring>

#include "checksum.h"

namespace tsl {
namespace {

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

}  // namespace

const char *codec_name(uint8_t codec) {
    switch (Codec(codec)) {
    case Codec::stored: return "stored";
    case Codec::rans16: return "rans16";
    case Codec::range: return "range";
    case Codec::fastq: return "fastq";
    }
    return nullptr;
}

void write_file_header(uint8_t out[kFileHeaderSize], uint32_t block_size) {
    std::memcpy(out, kMagic, 4);
    out[4] = kVersion;
    out[5] = out[6] = out[7] = 0;
    put32(out + 8, block_size);
    put32(out + 12, crc32c(out, 12));
}

void write_block_record(uint8_t out[kRecordSize], const BlockRecord &b) {
    out[0] = kBlockTag;
    out[1] = b.codec;
    out[2] = out[3] = 0;
    put32(out + 4, b.flags);
    put32(out + 8, b.raw_size);
    put32(out + 12, b.coded_size);
    put32(out + 16, b.raw_crc);
    put32(out + 20, crc32c(out, 20));
}

void write_end_record(uint8_t out[kRecordSize], const EndRecord &e) {
    out[0] = kEndTag;
    out[1] = out[2] = out[3] = 0;
    put64(out + 4, e.blocks);
    put64(out + 12, e.total);
    put32(out + 20, crc32c(out, 20));
}

std::string parse_file_header(const uint8_t in[kFileHeaderSize], uint32_t &block_size) {
    if (std::memcmp(in, kMagic, 4) != 0) return "not a tessaloom stream (wrong magic number)";
    // The version is read before the checksum: a newer layout may place it
    // elsewhere, and "unknown version" is the useful message then.
    if (in[4] != kVersion)
        return "unknown format version " + std::to_string(in[4]) + " (this program reads version " +
               std::to_string(kVersion) + ")";
    if (get32(in + 12) != crc32c(in, 12)) return "file header checksum mismatch";
    if (in[5] | in[6] | in[7]) return "file header: reserved bytes not zero";
    block_size = get32(in + 8);
    if (block_size < kMinBlockSize || block_size > kMaxBlockSize)
        return "file header: block size " + std::to_string(block_size) + " out of range";
    return {};
}

std::string parse_record(const uint8_t in[kRecordSize], uint32_t block_size, bool &is_end,
                         BlockRecord &b, EndRecord &e) {
    if (in[0] != kBlockTag && in[0] != kEndTag) return "not a block or end record";
    if (get32(in + 20) != crc32c(in, 20)) return "record checksum mismatch";
    is_end = in[0] == kEndTag;
    if (is_end) {
        if (in[1] | in[2] | in[3]) return "end record: reserved bytes not zero";
        e.blocks = get64(in + 4);
        e.total = get64(in + 12);
        return {};
    }
    if (in[2] | in[3]) return "block record: reserved bytes not zero";
    b.codec = in[1];
    b.flags = get32(in + 4);
    b.raw_size = get32(in + 8);
    b.coded_size = get32(in + 12);
    b.raw_crc = get32(in + 16);
    if (!codec_name(b.codec)) return "unknown codec " + std::to_string(b.codec);
    if (b.raw_size == 0 || b.raw_size > block_size) return "raw size out of range";
    if (b.codec == uint8_t(Codec::stored) ? b.coded_size != b.raw_size
                                          : (b.coded_size == 0 || b.coded_size >= b.raw_size))
        return "coded size out of range";
    return {};
}

}  // namespace tsl
