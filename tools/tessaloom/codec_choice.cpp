#include "codec_choice.h"

#include <tessaloom/flags.h>

#include <cstdio>

#include "strict_number.h"

namespace tsl {

std::string spec_text(const Spec &s) {
    if (s.codec == Codec::stored) return "stored";
    if (s.codec == Codec::fastq) return "fastq";
    char buf[48];
    const uint32_t stripes = s.flags >> 8 & (s.codec == Codec::rans16 ? 0xFF : 0xFFFFFF);
    const uint32_t low = s.flags & ~(s.codec == Codec::rans16 ? 0xFF00u : 0xFFFFFF00u);
    if (stripes)
        std::snprintf(buf, sizeof buf, "%s:0x%X.%u", tessaloom_frame_codec_name(int(s.codec)), low, stripes);
    else
        std::snprintf(buf, sizeof buf, "%s:0x%X", tessaloom_frame_codec_name(int(s.codec)), low);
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

}  // namespace tsl
