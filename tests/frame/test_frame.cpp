// The framed format's pieces in process: the checksum, the codec choice
// texts, the automatic choice on structured data, and every single-bit flip
// of a small framed stream.
#include <gtest/gtest.h>
#include <tessaloom/flags.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "block_codec.h"
#include "checksum.h"
#include "choose.h"
#include "pipeline.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(TessaloomFrame, Crc32cKnownValuesAndChaining) {
    const std::string check = "123456789";
    const auto *p = reinterpret_cast<const uint8_t *>(check.data());
    EXPECT_EQ(tsl::crc32c(p, 9), 0xE3069283u);
    EXPECT_EQ(tsl::crc32c(p, 0), 0u);
    const Bytes zeros(32, 0), ones(32, 0xFF);
    EXPECT_EQ(tsl::crc32c(zeros.data(), 32), 0x8A9136AAu);  // RFC 3720 B.4
    EXPECT_EQ(tsl::crc32c(ones.data(), 32), 0x62A8AB43u);
    // Every split of a buffer gives the checksum of the whole (the 8-byte
    // loop and the byte tail agree).
    const Bytes data = testsupport::random_bytes(100, 1);
    const uint32_t whole = tsl::crc32c(data.data(), data.size());
    for (size_t k = 0; k <= data.size(); ++k)
        EXPECT_EQ(tsl::crc32c(data.data() + k, data.size() - k, tsl::crc32c(data.data(), k)), whole) << k;
}

TEST(TessaloomFrame, CodecChoiceTexts) {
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

TEST(TessaloomFrame, AutomaticChoiceFollowsTheData) {
    Bytes columns;
    for (uint32_t i = 0; i < 50000; ++i)
        for (int k = 0; k < 4; ++k) columns.push_back(uint8_t((i * 7919u) >> (8 * k)));
    std::mt19937 rng(3);
    // Generated records: the byte before all but decides the next one.
    Bytes markup;
    while (markup.size() < 100000) {
        const std::string r = "{\"id\": " + std::to_string(rng() % 50) + ", \"ok\": true},\n";
        markup.insert(markup.end(), r.begin(), r.end());
    }
    // Random bytes, one in ten repeating the one before.
    Bytes repeats(100000);
    for (size_t i = 0; i < repeats.size(); ++i) repeats[i] = i && rng() % 10 == 0 ? repeats[i - 1] : uint8_t(rng());
    // Four letters, each usually followed by the next one in "ACGT".
    const char *acgt = "ACGT";
    Bytes bases(100000);
    uint32_t prev = 0;
    for (auto &b : bases) {
        prev = rng() % 8 < 5 ? (prev + 1) % 4 : rng() % 4;
        b = uint8_t(acgt[prev]);
    }
    // A short block of uniform letters: about one in four repeats.
    Bytes short_bases(16000);
    for (auto &b : short_bases) b = uint8_t(acgt[rng() % 4]);
    const struct {
        const char *name;
        Bytes data;
        bool any_codec;  // only the flags matter
        tsl::Codec codec;
        uint32_t must, must_not;
    } cases[] = {
        {"random", testsupport::random_bytes(100000, 2), false, tsl::Codec::stored, 0, 0},
        {"one symbol", Bytes(100000, 7), false, tsl::Codec::rans16, uint32_t(FLAG_PACK), 0},
        {"32-bit column", columns, true, tsl::Codec::range, uint32_t(FLAG_STRIPE) | 4u << 8, 0},
        {"text-like", testsupport::markov_bytes(100000, 3), false, tsl::Codec::range, 0x01, uint32_t(FLAG_STRIPE)},
        {"markup", markup, false, tsl::Codec::rans16, 0x01, uint32_t(FLAG_STRIPE)},
        {"random with repeats", repeats, false, tsl::Codec::range, uint32_t(FLAG_RLE), 0},
        {"4 letters, order 1", bases, false, tsl::Codec::range, 0x01, uint32_t(FLAG_PACK)},
        {"short, few repeats", short_bases, false, tsl::Codec::range, uint32_t(FLAG_PACK), uint32_t(FLAG_RLE)},
    };
    for (const auto &c : cases) {
        const tsl::Spec s = tsl::choose_auto(c.data.data(), uint32_t(c.data.size()));
        if (!c.any_codec) {
            EXPECT_EQ(int(s.codec), int(c.codec)) << c.name << ": " << tsl::spec_text(s);
        }
        EXPECT_EQ(s.flags & c.must, c.must) << c.name << ": " << tsl::spec_text(s);
        EXPECT_EQ(s.flags & c.must_not, 0u) << c.name << ": " << tsl::spec_text(s);
    }
}

// A temporary file holding `bytes`, rewound.
std::FILE *temp_with(const Bytes &bytes) {
    std::FILE *f = std::tmpfile();
    if (f && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (f) std::rewind(f);
    return f;
}

Bytes contents(std::FILE *f) {
    Bytes b;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
    return b;
}

TEST(TessaloomFrame, EverySingleBitFlipIsRefusedOrHarmless) {
    // Two blocks (one coded, one stored) and the end: every field of the
    // format appears.
    Bytes data = testsupport::markov_bytes(1024, 4);
    const Bytes noise = testsupport::random_bytes(200, 5);
    data.insert(data.end(), noise.begin(), noise.end());
    std::FILE *in = temp_with(data), *framed = std::tmpfile();
    ASSERT_TRUE(in && framed);
    tsl::Totals totals;
    tsl::EncodeSettings settings;
    settings.block_size = 1024;
    ASSERT_EQ(tsl::compress_stream(in, framed, settings, nullptr, totals), "");
    std::fclose(in);
    const Bytes good = contents(framed);
    std::fclose(framed);
    ASSERT_LT(good.size(), data.size());
    int refused = 0, harmless = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = good;
            bad[at] ^= uint8_t(1 << bit);
            std::FILE *src = temp_with(bad), *out = std::tmpfile();
            ASSERT_TRUE(src && out);
            tsl::Totals t;
            const std::string err =
                tsl::decompress_stream(src, out, tsl::DecodeMode::decode, 1, nullptr, nullptr, t);
            if (!err.empty()) {
                ++refused;
            } else {
                EXPECT_TRUE(contents(out) == data) << "flip of bit " << bit << " of byte " << at << " accepted";
                ++harmless;
            }
            std::fclose(src);
            std::fclose(out);
        }
    }
    // Only the coded streams' own unused bits may be harmless.
    EXPECT_GT(refused, int(good.size()) * 8 * 9 / 10) << harmless;
}

}  // namespace
