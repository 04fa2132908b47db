#include "frame/block_codec.h"

#include <tessaloom/range.h>
#include <tessaloom/rans16.h>

#include <cstring>

#include "frame/checksum.h"

namespace tessaloom::frame {

uint32_t coded_length(const uint8_t *in, uint32_t n, const Spec &s, ByteBuffer &scratch) {
    uint32_t size = 0;
    const int flags = int(s.flags);
    if (s.codec == Codec::rans16) {
        if (!scratch.resize(rans16_compress_bound(n, flags))) return UINT32_MAX;
        size = uint32_t(scratch.size());
        if (!rans16_compress_into(in, n, scratch.data(), &size, flags)) return UINT32_MAX;
    } else if (s.codec == Codec::range) {
        const int64_t bound = range_compress_bound(n, flags);
        if (bound <= 0 || bound > int64_t(UINT32_MAX)) return UINT32_MAX;
        if (!scratch.resize(size_t(bound))) return UINT32_MAX;
        size = uint32_t(bound);
        if (!range_compress_into(in, n, scratch.data(), &size, flags)) return UINT32_MAX;
    } else {
        if (!scratch.assign(in, n)) return UINT32_MAX;
        size = n;
    }
    scratch.resize(size);
    return size;
}

bool encode_block(const uint8_t *in, uint32_t n, const Spec &s, ByteBuffer &out, BlockRecord &rec) {
    rec.raw_size = n;
    rec.raw_crc = crc32c(in, n);
    const uint32_t size = s.codec == Codec::stored ? UINT32_MAX : coded_length(in, n, s, out);
    if (out.failed()) return false;
    if (size < n) {
        rec.codec = uint8_t(s.codec);
        rec.flags = s.flags;
        rec.coded_size = size;
    } else {
        if (!out.assign(in, n)) return false;
        rec.codec = uint8_t(Codec::stored);
        rec.flags = 0;
        rec.coded_size = n;
    }
    return true;
}

namespace {

bool check_raw(const BlockRecord &rec, const uint8_t *raw, Message &why) {
    if (crc32c(raw, rec.raw_size) == rec.raw_crc) return true;
    why.set("checksum mismatch");
    return false;
}

}  // namespace

const uint8_t *decode_block_to(const BlockRecord &rec, const uint8_t *coded, ByteBuffer &raw, Message &why) {
    if (Codec(rec.codec) == Codec::stored) return check_raw(rec, coded, why) ? coded : nullptr;
    if (!raw.resize(rec.raw_size)) {
        why.set("out of memory");
        return nullptr;
    }
    return decode_block(rec, coded, raw.data(), why) ? raw.data() : nullptr;
}

bool decode_block(const BlockRecord &rec, const uint8_t *coded, uint8_t *out, Message &why) {
    uint32_t size = rec.raw_size;
    const uint8_t *got = out;
    switch (Codec(rec.codec)) {
    case Codec::stored: std::memcpy(out, coded, rec.raw_size); break;
    case Codec::rans16: got = rans16_uncompress_into(coded, rec.coded_size, out, &size); break;
    case Codec::range: got = range_uncompress_into(coded, rec.coded_size, out, &size); break;
    default: why.set("unknown codec"); return false;
    }
    if (!got) {
        why.set("corrupt coded data (the %s decoder refused it)", codec_name(rec.codec));
        return false;
    }
    if (size != rec.raw_size) {
        why.set("decoded length differs from the record's");
        return false;
    }
    return check_raw(rec, out, why);
}

}  // namespace tessaloom::frame
