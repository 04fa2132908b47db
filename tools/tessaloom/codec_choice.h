// The --codec choice: a block codec and the flags word given to it, as
// text.  The library takes the choice as two numbers
// (tessaloom_cstream_set_codec); listings show the records' choices the
// same way.
#pragma once

#include <tessaloom/frame.h>

#include <cstdint>
#include <string>

namespace tsl {

enum class Codec : uint8_t {
    stored = TESSALOOM_FRAME_STORED,
    rans16 = TESSALOOM_FRAME_RANS16,
    range = TESSALOOM_FRAME_RANGE,
    fastq = TESSALOOM_FRAME_FASTQ,  // never a --codec choice
};

// A codec and the flags word given to it (tessaloom/flags.h; bits 8 and up
// the stripe count).  Stored blocks have flags 0.
struct Spec {
    Codec codec = Codec::stored;
    uint32_t flags = 0;
    bool operator==(const Spec &) const = default;
};

// "rans16:0xC1", "range:0x1", "stored", "fastq"; a stripe count shows as
// ".N".
std::string spec_text(const Spec &s);

// Reads "rans16:FLAGS", "range:FLAGS" or "stored"; FLAGS is a decimal or
// 0x-prefixed hexadecimal number with an optional ".N" stripe count
// (1..255), e.g. "rans16:0x89.2".  FLAGS holds only the bits flags.h
// allows the codec (RANS16_FLAG_BITS, RANGE_FLAG_BITS); a stripe count
// (".N" or the stripe bits) needs FLAG_STRIPE, and FLAG_STRIPE_O1_ONLY
// needs FLAG_STRIPE and order 1.  False when the text is not such a
// choice.
bool parse_spec(const std::string &text, Spec &s);

}  // namespace tsl
