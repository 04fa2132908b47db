#include "block_codec.h"

#include <tessaloom/fastq.h>
#include <tessaloom/range.h>
#include <tessaloom/rans16.h>

#include <cstring>

#include "checksum.h"
#include "strict_number.h"

namespace tsl {

std::string spec_text(const Spec &s) {
    if (s.codec == Codec::stored) return "stored";
    if (s.codec == Codec::fastq) return "fastq";
    char buf[48];
    const uint32_t stripes = s.flags >> 8 & (s.codec == Codec::rans16 ? 0xFF : 0xFFFFFF);
    const uint32_t low = s.flags & ~(s.codec == Codec::rans16 ? 0xFF00u : 0xFFFFFF00u);
    if (stripes)
        std::snprintf(buf, sizeof buf, "%s:0x%X.%u", codec_name(uint8_t(s.codec)), low, stripes);
    else
        std::snprintf(buf, sizeof buf, "%s:0x%X", codec_name(uint8_t(s.codec)), low);
    return buf;
}

bool parse_spec(const std::string &text, Spec &s) {
    if (text == "stored") {
        s = {Codec::stored, 0};
        return true;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string name = text.substr(0, colon), value = text.substr(colon + 1);
    const size_t dot = value.find('.');
    uint64_t flags = 0, stripes = 0;
    using tool::NumberStatus;
    if (tool::parse_unsigned(value.substr(0, dot).c_str(), tool::decimal_or_hex, 0, UINT64_MAX, flags) !=
        NumberStatus::ok)
        return false;
    if (dot != std::string::npos &&
        tool::parse_unsigned(value.c_str() + dot + 1, tool::decimal_or_hex, 1, 255, stripes) != NumberStatus::ok)
        return false;
    // Both codecs under one rule: the bits flags.h defines for the codec
    // (RANS16_FLAG_BITS, RANGE_FLAG_BITS: order 0 or 1, no external coder),
    // and on top what the encoders would otherwise turn into stored blocks
    // without a word: a stripe count (".N" or the number's stripe bits)
    // without FLAG_STRIPE, and the 4x16 FLAG_STRIPE_O1_ONLY without striping
    // at order 1, which its encoder refuses.
    constexpr uint64_t order_1 = 0x01;
    Codec codec;
    if (name == "rans16") {
        if (flags & ~uint64_t(RANS16_FLAG_BITS)) return false;
        codec = Codec::rans16;
    } else if (name == "range") {
        if (flags & ~uint64_t(RANGE_FLAG_BITS)) return false;
        codec = Codec::range;
    } else {
        return false;
    }
    if ((stripes || (flags & 0xFF00)) && !(flags & FLAG_STRIPE)) return false;
    if ((flags & FLAG_STRIPE_O1_ONLY) && (flags & (FLAG_STRIPE | order_1)) != (FLAG_STRIPE | order_1)) return false;
    s = {codec, uint32_t(flags)};
    if (stripes) s.flags = (s.flags & ~0xFF00u) | uint32_t(stripes) << 8;
    return true;
}

uint32_t coded_length(const uint8_t *in, uint32_t n, const Spec &s, std::vector<uint8_t> &scratch) {
    uint32_t size = 0;
    const int flags = int(s.flags);
    if (s.codec == Codec::rans16) {
        scratch.resize(rans16_compress_bound(n, flags));
        size = uint32_t(scratch.size());
        if (!rans16_compress_into(in, n, scratch.data(), &size, flags)) return UINT32_MAX;
    } else if (s.codec == Codec::range) {
        const int64_t bound = range_compress_bound(n, flags);
        if (bound <= 0 || bound > int64_t(UINT32_MAX)) return UINT32_MAX;
        scratch.resize(size_t(bound));
        size = uint32_t(bound);
        if (!range_compress_into(in, n, scratch.data(), &size, flags)) return UINT32_MAX;
    } else {
        scratch.assign(in, in + n);
        size = n;
    }
    scratch.resize(size);
    return size;
}

void encode_block(const uint8_t *in, uint32_t n, const Spec &s, std::vector<uint8_t> &out,
                  BlockRecord &rec) {
    rec.raw_size = n;
    rec.raw_crc = crc32c(in, n);
    const uint32_t size = s.codec == Codec::stored ? UINT32_MAX : coded_length(in, n, s, out);
    if (size < n) {
        rec.codec = uint8_t(s.codec);
        rec.flags = s.flags;
        rec.coded_size = size;
    } else {
        out.assign(in, in + n);
        rec.codec = uint8_t(Codec::stored);
        rec.flags = 0;
        rec.coded_size = n;
    }
}

bool encode_fastq(const uint8_t *in, uint32_t n, int level, std::vector<uint8_t> &out, BlockRecord &rec) {
    out.resize(fastq_compress_bound(n));
    size_t size = out.size();
    if (!fastq_compress_into(in, n, out.data(), &size, level) || size >= n) return false;
    out.resize(size);
    rec.codec = uint8_t(Codec::fastq);
    rec.flags = 0;
    rec.raw_size = n;
    rec.coded_size = uint32_t(size);
    rec.raw_crc = crc32c(in, n);
    return true;
}

std::string decode_block(const BlockRecord &rec, const uint8_t *coded, uint8_t *out) {
    uint32_t size = rec.raw_size;
    const uint8_t *got = out;
    switch (Codec(rec.codec)) {
    case Codec::stored: std::memcpy(out, coded, rec.raw_size); break;
    case Codec::rans16: got = rans16_uncompress_into(coded, rec.coded_size, out, &size); break;
    case Codec::range: got = range_uncompress_into(coded, rec.coded_size, out, &size); break;
    case Codec::fastq: got = fastq_uncompress_into(coded, rec.coded_size, out, rec.raw_size); break;
    default: return "unknown codec";
    }
    if (!got) return "corrupt coded data (the " + std::string(codec_name(rec.codec)) + " decoder refused it)";
    if (size != rec.raw_size) return "decoded length differs from the record's";
    if (crc32c(out, size) != rec.raw_crc) return "checksum mismatch";
    return {};
}

}  // namespace tsl
