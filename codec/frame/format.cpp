#include "frame/format.h"

#include <cstdio>
#include <cstring>

#include "frame/checksum.h"

namespace tessaloom::frame {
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

void Message::set(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, kSize, format, args);
    va_end(args);
}

void Message::prefix(const char *format, ...) {
    char rest[kSize];
    std::memcpy(rest, text, kSize);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, kSize, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) < kSize) std::snprintf(text + n, kSize - size_t(n), "%s", rest);
}

const char *codec_name(uint8_t codec) {
    switch (Codec(codec)) {
    case Codec::stored: return "stored";
    case Codec::rans16: return "rans16";
    case Codec::range: return "range";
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

namespace {

int damaged(Message &why, const char *what) {
    why.set("%s", what);
    return TESSALOOM_FRAME_EDAMAGED;
}

}  // namespace

int parse_file_header(const uint8_t in[kFileHeaderSize], uint32_t &block_size, Message &why) {
    if (std::memcmp(in, kMagic, 4) != 0) {
        why.set("not a tessaloom stream (wrong magic number)");
        return TESSALOOM_FRAME_EFORMAT;
    }
    // The version is read before the checksum: a newer layout may place it
    // elsewhere, and "unknown version" is the useful message then.
    if (in[4] != kVersion) {
        why.set("unknown format version %u (this program reads version %u)", unsigned(in[4]), unsigned(kVersion));
        return TESSALOOM_FRAME_EFORMAT;
    }
    if (get32(in + 12) != crc32c(in, 12)) return damaged(why, "file header checksum mismatch");
    if (in[5] | in[6] | in[7]) return damaged(why, "file header: reserved bytes not zero");
    block_size = get32(in + 8);
    if (block_size < kMinBlockSize || block_size > kMaxBlockSize) {
        why.set("file header: block size %u out of range", unsigned(block_size));
        return TESSALOOM_FRAME_EDAMAGED;
    }
    return TESSALOOM_FRAME_OK;
}

int parse_record(const uint8_t in[kRecordSize], uint32_t block_size, bool &is_end, BlockRecord &b, EndRecord &e,
                 Message &why) {
    if (in[0] != kBlockTag && in[0] != kEndTag) return damaged(why, "not a block or end record");
    if (get32(in + 20) != crc32c(in, 20)) return damaged(why, "record checksum mismatch");
    is_end = in[0] == kEndTag;
    if (is_end) {
        if (in[1] | in[2] | in[3]) return damaged(why, "end record: reserved bytes not zero");
        e.blocks = get64(in + 4);
        e.total = get64(in + 12);
        return TESSALOOM_FRAME_OK;
    }
    if (in[2] | in[3]) return damaged(why, "block record: reserved bytes not zero");
    b.codec = in[1];
    b.flags = get32(in + 4);
    b.raw_size = get32(in + 8);
    b.coded_size = get32(in + 12);
    b.raw_crc = get32(in + 16);
    if (!codec_name(b.codec)) {
        why.set("unknown codec %u", unsigned(b.codec));
        return TESSALOOM_FRAME_EDAMAGED;
    }
    if (b.raw_size == 0 || b.raw_size > block_size) return damaged(why, "raw size out of range");
    if (b.codec == uint8_t(Codec::stored) ? b.coded_size != b.raw_size
                                          : (b.coded_size == 0 || b.coded_size >= b.raw_size))
        return damaged(why, "coded size out of range");
    return TESSALOOM_FRAME_OK;
}

}  // namespace tessaloom::frame
