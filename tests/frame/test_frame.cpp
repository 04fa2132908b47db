// The framed format's pieces in process: the checksum, the automatic
// choice on structured data, and every single-bit flip of a small framed
// stream.
#include <gtest/gtest.h>
#include <tessaloom/flags.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "frame/block_codec.h"
#include "frame/checksum.h"
#include "frame/choose.h"
#include "support/frame_calls.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fr = tessaloom::frame;

std::string shown(const fr::Spec &s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s:0x%X", fr::codec_name(uint8_t(s.codec)), unsigned(s.flags));
    return buf;
}

TEST(TessaloomFrame, Crc32cKnownValuesAndChaining) {
    const std::string check = "123456789";
    const auto *p = reinterpret_cast<const uint8_t *>(check.data());
    EXPECT_EQ(fr::crc32c(p, 9), 0xE3069283u);
    EXPECT_EQ(fr::crc32c(p, 0), 0u);
    const Bytes zeros(32, 0), ones(32, 0xFF);
    EXPECT_EQ(fr::crc32c(zeros.data(), 32), 0x8A9136AAu);  // RFC 3720 B.4
    EXPECT_EQ(fr::crc32c(ones.data(), 32), 0x62A8AB43u);
    // Every split of a buffer gives the checksum of the whole (the 8-byte
    // loop and the byte tail agree).
    const Bytes data = testsupport::random_bytes(100, 1);
    const uint32_t whole = fr::crc32c(data.data(), data.size());
    for (size_t k = 0; k <= data.size(); ++k)
        EXPECT_EQ(fr::crc32c(data.data() + k, data.size() - k, fr::crc32c(data.data(), k)), whole) << k;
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
        fr::Codec codec;
        uint32_t must, must_not;
    } cases[] = {
        {"random", testsupport::random_bytes(100000, 2), false, fr::Codec::stored, 0, 0},
        {"one symbol", Bytes(100000, 7), false, fr::Codec::rans16, uint32_t(FLAG_PACK), 0},
        {"32-bit column", columns, true, fr::Codec::range, uint32_t(FLAG_STRIPE) | 4u << 8, 0},
        {"text-like", testsupport::markov_bytes(100000, 3), false, fr::Codec::range, 0x01, uint32_t(FLAG_STRIPE)},
        {"markup", markup, false, fr::Codec::rans16, 0x01, uint32_t(FLAG_STRIPE)},
        {"random with repeats", repeats, false, fr::Codec::range, uint32_t(FLAG_RLE), 0},
        {"4 letters, order 1", bases, false, fr::Codec::range, 0x01, uint32_t(FLAG_PACK)},
        {"short, few repeats", short_bases, false, fr::Codec::range, uint32_t(FLAG_PACK), uint32_t(FLAG_RLE)},
    };
    for (const auto &c : cases) {
        const fr::Spec s = fr::choose_auto(c.data.data(), uint32_t(c.data.size()));
        if (!c.any_codec) {
            EXPECT_EQ(int(s.codec), int(c.codec)) << c.name << ": " << shown(s);
        }
        EXPECT_EQ(s.flags & c.must, c.must) << c.name << ": " << shown(s);
        EXPECT_EQ(s.flags & c.must_not, 0u) << c.name << ": " << shown(s);
    }
}

TEST(TessaloomFrame, EverySingleBitFlipIsRefusedOrHarmless) {
    // Two blocks (one coded, one stored) and the end: every field of the
    // format appears.
    Bytes data = testsupport::markov_bytes(1024, 4);
    const Bytes noise = testsupport::random_bytes(200, 5);
    data.insert(data.end(), noise.begin(), noise.end());
    testsupport::FrameSettings settings;
    settings.block_size = 1024;
    const Bytes good = testsupport::stream_compress(data, settings);
    ASSERT_LT(good.size(), data.size());
    ASSERT_GT(good.size(), 0u);
    int refused = 0, harmless = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = good;
            bad[at] ^= uint8_t(1 << bit);
            Bytes out(data.size() + 1);
            size_t size = out.size();
            const int r = tessaloom_frame_decompress(out.data(), &size, bad.data(), bad.size());
            if (r != 0) {
                ++refused;
            } else {
                out.resize(size);
                EXPECT_TRUE(out == data) << "flip of bit " << bit << " of byte " << at << " accepted";
                ++harmless;
            }
        }
    }
    // Only the coded streams' own unused bits may be harmless.
    EXPECT_GT(refused, int(good.size()) * 8 * 9 / 10) << harmless;
}

}  // namespace
