// The --codec choice as text: what parses, and how a choice shows.
#include <gtest/gtest.h>

#include <string>

#include "codec_choice.h"

namespace {

TEST(TessaloomCodecOption, CodecChoiceTexts) {
    const struct {
        const char *text;
        bool ok;
        const char *shown;
    } cases[] = {
        {"stored", true, "stored"},          {"rans16:0", true, "rans16:0x0"},
        {"rans16:193", true, "rans16:0xC1"}, {"rans16:0x89.2", true, "rans16:0x89.2"},
        {"range:0xC9.16", true, "range:0xC9.16"}, {"rans16:0x20041", true, "rans16:0x20041"},
        {"range:0x4", false, ""},            {"rans16:0x40000", false, ""},
        {"rans16", false, ""},               {"lz:1", false, ""},
        {"range:1.0", false, ""},            {"range:-1", false, ""},
        {"rans16:0x", false, ""},            {"range: 1", false, ""},
        // Both codecs alike: a stripe count only with FLAG_STRIPE; no order
        // bit 1; the steering bit only where the encoder takes it.
        {"range:0xFFFF", false, ""},         {"rans16:0x100", false, ""},
        {"range:0x100", false, ""},          {"range:0x4A00", false, ""},
        {"rans16:0x1.3", false, ""},         {"range:0x41.2", false, ""},
        {"rans16:0x2", false, ""},           {"range:0x3", false, ""},
        {"rans16:0x10008", false, ""},       {"rans16:0x10001", false, ""},
        {"rans16:0x10009.3", true, "rans16:0x10009.3"},
        {"rans16:0xFD", true, "rans16:0xFD"}, {"range:0xF9", true, "range:0xF9"},
        {"range:0x10009", false, ""},
        // Order bits other than 0 and 1, bits past a codec's word.
        {"rans16:0x3", false, ""},           {"range:0x42", false, ""},
        {"rans16:0xFFFF", false, ""},        {"rans16:0xFFFD", true, "rans16:0xFD.255"},
        {"range:0x10001", false, ""},        {"range:0xFFF9", true, "range:0xF9.255"},
    };
    for (const auto &c : cases) {
        tsl::Spec s;
        EXPECT_EQ(tsl::parse_spec(c.text, s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(tsl::spec_text(s), c.shown);
        }
    }
}

}  // namespace
