// The compression levels in process: which codecs each level may choose,
// the promises of the searching levels against every candidate, and a
// round trip of every level.
#include <gtest/gtest.h>
#include <tessaloom/flags.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/block_codec.h"
#include "frame/levels.h"
#include "support/corpus.h"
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

// Blocks of distinct kinds, each of which some codec or transform suits:
// the arithmetic coder wins on several of them by far (runs, skewed text).
std::vector<std::pair<std::string, Bytes>> sample_blocks() {
    Bytes columns;  // 32-bit little-endian counters
    for (uint32_t i = 0; i < 30000; ++i)
        for (int k = 0; k < 4; ++k) columns.push_back(uint8_t((i * 37 + 1000) >> (8 * k)));
    std::vector<std::pair<std::string, Bytes>> v = {
        {"markov", testsupport::markov_bytes(200000, 1)},
        {"runs", testsupport::run_bytes(200000, 2)},
        {"byte runs", testsupport::byte_run_bytes(150000, 3, 40)},
        {"sparse", testsupport::sparse_bytes(120000, 3, 4)},
        {"skewed", testsupport::skewed_bytes(90000, 5)},
        {"4 letters", testsupport::random_bytes(70000, 6, 4)},
        {"random", testsupport::random_bytes(50000, 7)},
        {"u32 columns", columns},
        {"small", testsupport::markov_bytes(3000, 8)},
        {"tiny", testsupport::skewed_bytes(40, 9)},
    };
    // A few corpus blocks where the corpus is present (skipped otherwise).
    for (const char *name : {"fq_ERR127302_qual_lines_nl.txt", "json_twitter.json",
                             "img_afterqc_quality_plot_800x600_rgb.ppm"}) {
        for (const auto &n : testsupport::corpus_names())
            if (n.find(name) != std::string::npos) {
                Bytes d = testsupport::load_corpus_file(n);
                d.resize(std::min<size_t>(d.size(), 300000));
                v.emplace_back(name, d);
            }
    }
    return v;
}

TEST(TessaloomLevels, OnlyTheTopLevelsUseTheArithmeticCoder) {
    fr::Order1Counts o1;
    tessaloom::ByteBuffer scratch;
    int arithmetic_at_top = 0;
    for (const auto &[name, data] : sample_blocks()) {
        const uint32_t n = uint32_t(data.size());
        for (int level = fr::kMinLevel; level <= fr::kMaxLevel; ++level) {
            const fr::Spec s = fr::choose_for_level(data.data(), n, level, o1, scratch);
            SCOPED_TRACE(name + ", level " + std::to_string(level) + ": " + shown(s));
            if (level <= 7) {
                EXPECT_NE(s.codec, fr::Codec::range);
            } else {
                arithmetic_at_top += s.codec == fr::Codec::range;
            }
            // Level 1 uses neither striping nor run-length coding, levels up
            // to 3 no run-length coding.
            if (s.codec == fr::Codec::rans16 && level == 1) {
                EXPECT_EQ(s.flags & uint32_t(FLAG_RLE | FLAG_STRIPE), 0u);
            }
            if (s.codec == fr::Codec::rans16 && level <= 3) {
                EXPECT_EQ(s.flags & uint32_t(FLAG_RLE), 0u);
            }
        }
    }
    // The inputs hold blocks where it wins by far, so the top levels do use it.
    EXPECT_GT(arithmetic_at_top, 0);
}

// Level 7 keeps the smallest 4x16 candidate; level 9 stays within its 0.5 %
// margin of the smallest candidate of either codec, and picks the
// arithmetic coder only where it beats every 4x16 candidate by that margin.
TEST(TessaloomLevels, SearchingLevelsAgainstEveryCandidate) {
    fr::Order1Counts o1;
    tessaloom::ByteBuffer scratch;
    for (const auto &[name, data] : sample_blocks()) {
        const uint32_t n = uint32_t(data.size());
        uint64_t best_rans16 = n, best_any = n;
        for (const fr::Spec &c : fr::auto_candidates()) {
            const uint64_t size = std::min(fr::coded_length(data.data(), n, c, scratch), n);
            best_any = std::min(best_any, size);
            if (c.codec == fr::Codec::rans16) best_rans16 = std::min(best_rans16, size);
        }
        auto size_at = [&](int level) {
            const fr::Spec s = fr::choose_for_level(data.data(), n, level, o1, scratch);
            return std::pair{s, uint64_t(std::min(fr::coded_length(data.data(), n, s, scratch), n))};
        };
        SCOPED_TRACE(name);
        EXPECT_EQ(size_at(7).second, best_rans16);
        const auto [s9, size9] = size_at(9);
        EXPECT_LE(size9 * 1000, best_any * 1005) << shown(s9);
        if (s9.codec == fr::Codec::range) {
            EXPECT_LT(size9 * 1000, best_rans16 * 995) << shown(s9);
        } else {
            EXPECT_EQ(size9, best_rans16) << shown(s9);
        }
        // Level 8 never does worse than level 7.
        EXPECT_LE(size_at(8).second, best_rans16);
    }
}

Bytes frame(const Bytes &data, int level, int threads) {
    testsupport::FrameSettings settings;
    settings.block_size = 16384;
    settings.level = level;
    settings.threads = threads;
    return testsupport::stream_compress(data, settings);
}

// Every level round-trips a stream of mixed blocks, and writes the same
// bytes whatever the thread count.
TEST(TessaloomLevels, EveryLevelRoundTripsTheSameForEveryThreadCount) {
    Bytes data;
    for (const auto &[name, block] : sample_blocks())
        data.insert(data.end(), block.begin(), block.begin() + std::min<size_t>(block.size(), 40000));
    for (int level = fr::kMinLevel; level <= fr::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        const Bytes one = frame(data, level, 1);
        ASSERT_FALSE(one.empty());
        EXPECT_LT(one.size(), data.size());
        for (int threads : {2, 5}) EXPECT_TRUE(frame(data, level, threads) == one) << threads << " threads";
        const testsupport::Decoded d = testsupport::stream_decompress(one, 3);
        EXPECT_EQ(d.code, 0) << d.message;
        EXPECT_TRUE(d.out == data);
    }
}

}  // namespace
