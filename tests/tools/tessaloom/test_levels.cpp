// The compression levels in process: how -1 .. -9, --fast and --best parse,
// which codecs each level may choose, the promises of the searching levels
// against every candidate, and a round trip of every level.
#include <gtest/gtest.h>
#include <tessaloom/flags.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "block_codec.h"
#include "levels.h"
#include "options.h"
#include "pipeline.h"
#include "support/corpus.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string parse(std::vector<const char *> args, tsl::Options &o) {
    args.insert(args.begin(), "tessaloom");
    return tsl::parse_options(int(args.size()), args.data(), o);
}

TEST(TessaloomLevels, OptionsParse) {
    const struct {
        std::vector<const char *> args;
        int level;
    } accepted[] = {
        {{}, tsl::kDefaultLevel}, {{"-1"}, 1}, {{"-2"}, 2}, {{"-3"}, 3}, {{"-4"}, 4},
        {{"-5"}, 5}, {{"-6"}, 6}, {{"-7"}, 7}, {{"-8"}, 8}, {{"-9"}, 9},
        {{"--fast"}, 1}, {{"--best"}, 9}, {{"-3", "-7"}, 7},  // the last one counts
        {{"--best", "-2"}, 2}, {{"-c9"}, 9}, {{"-4c"}, 4}, {{"-k6f"}, 6},
    };
    for (const auto &c : accepted) {
        tsl::Options o;
        const std::string args = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(parse(c.args, o), "") << args;
        EXPECT_EQ(o.level, c.level) << args;
        EXPECT_TRUE(o.automatic) << args;
    }
    // Bundled letters around a level keep their meaning.
    tsl::Options bundled;
    ASSERT_EQ(parse({"-c9f"}, bundled), "");
    EXPECT_TRUE(bundled.to_stdout && bundled.force);
    // A level is one digit of 1 to 9: a longer run of digits is one wrong
    // level, not several levels.
    for (const char *bad : {"-0", "-10", "-19", "-99", "-00", "-c0", "-5x"}) {
        tsl::Options o;
        const std::string err = parse({bad}, o);
        EXPECT_FALSE(err.empty()) << bad;
        if (std::string(bad) != "-5x") {
            EXPECT_NE(err.find("invalid level"), std::string::npos) << bad << ": " << err;
        }
    }
    for (const char *bad : {"--fast=1", "--best=9", "--level=3"}) {
        tsl::Options o;
        EXPECT_FALSE(parse({bad}, o).empty()) << bad;
    }
}

TEST(TessaloomLevels, CodecOverridesTheLevelInEitherOrder) {
    for (const auto &args : {std::vector<const char *>{"-9", "--codec=rans16:0x1"},
                             std::vector<const char *>{"--codec=rans16:0x1", "--fast"}}) {
        tsl::Options o;
        ASSERT_EQ(parse(args, o), "");
        EXPECT_FALSE(o.automatic) << args[0];
        EXPECT_EQ(o.spec, (tsl::Spec{tsl::Codec::rans16, 1})) << args[0];
    }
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
    tsl::Order1Counts o1;
    Bytes scratch;
    int arithmetic_at_top = 0;
    for (const auto &[name, data] : sample_blocks()) {
        const uint32_t n = uint32_t(data.size());
        for (int level = tsl::kMinLevel; level <= tsl::kMaxLevel; ++level) {
            const tsl::Spec s = tsl::choose_for_level(data.data(), n, level, o1, scratch);
            SCOPED_TRACE(name + ", level " + std::to_string(level) + ": " + tsl::spec_text(s));
            if (level <= 7) {
                EXPECT_NE(s.codec, tsl::Codec::range);
            } else {
                arithmetic_at_top += s.codec == tsl::Codec::range;
            }
            // Level 1 uses neither striping nor run-length coding, levels up
            // to 3 no run-length coding.
            if (s.codec == tsl::Codec::rans16 && level == 1) {
                EXPECT_EQ(s.flags & uint32_t(FLAG_RLE | FLAG_STRIPE), 0u);
            }
            if (s.codec == tsl::Codec::rans16 && level <= 3) {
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
    tsl::Order1Counts o1;
    Bytes scratch;
    for (const auto &[name, data] : sample_blocks()) {
        const uint32_t n = uint32_t(data.size());
        uint64_t best_rans16 = n, best_any = n;
        for (const tsl::Spec &c : tsl::auto_candidates()) {
            const uint64_t size = std::min(tsl::coded_length(data.data(), n, c, scratch), n);
            best_any = std::min(best_any, size);
            if (c.codec == tsl::Codec::rans16) best_rans16 = std::min(best_rans16, size);
        }
        auto size_at = [&](int level) {
            const tsl::Spec s = tsl::choose_for_level(data.data(), n, level, o1, scratch);
            return std::pair{s, uint64_t(std::min(tsl::coded_length(data.data(), n, s, scratch), n))};
        };
        SCOPED_TRACE(name);
        EXPECT_EQ(size_at(7).second, best_rans16);
        const auto [s9, size9] = size_at(9);
        EXPECT_LE(size9 * 1000, best_any * 1005) << tsl::spec_text(s9);
        if (s9.codec == tsl::Codec::range) {
            EXPECT_LT(size9 * 1000, best_rans16 * 995) << tsl::spec_text(s9);
        } else {
            EXPECT_EQ(size9, best_rans16) << tsl::spec_text(s9);
        }
        // Level 8 never does worse than level 7.
        EXPECT_LE(size_at(8).second, best_rans16);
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

Bytes frame(const Bytes &data, int level, int threads) {
    std::FILE *in = temp_with(data), *out = std::tmpfile();
    EXPECT_TRUE(in && out);
    if (!in || !out) return {};
    tsl::EncodeSettings settings;
    settings.block_size = 16384;
    settings.level = level;
    settings.threads = threads;
    tsl::Totals totals;
    EXPECT_EQ(tsl::compress_stream(in, out, settings, nullptr, totals), "");
    Bytes framed = contents(out);
    std::fclose(in);
    std::fclose(out);
    return framed;
}

// Every level round-trips a stream of mixed blocks, and writes the same
// bytes whatever the thread count.
TEST(TessaloomLevels, EveryLevelRoundTripsTheSameForEveryThreadCount) {
    Bytes data;
    for (const auto &[name, block] : sample_blocks())
        data.insert(data.end(), block.begin(), block.begin() + std::min<size_t>(block.size(), 40000));
    for (int level = tsl::kMinLevel; level <= tsl::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        const Bytes one = frame(data, level, 1);
        ASSERT_FALSE(one.empty());
        EXPECT_LT(one.size(), data.size());
        for (int threads : {2, 5}) EXPECT_TRUE(frame(data, level, threads) == one) << threads << " threads";
        std::FILE *src = temp_with(one), *out = std::tmpfile();
        ASSERT_TRUE(src && out);
        tsl::Totals t;
        EXPECT_EQ(tsl::decompress_stream(src, out, tsl::DecodeMode::decode, 3, nullptr, nullptr, t), "");
        EXPECT_TRUE(contents(out) == data);
        std::fclose(src);
        std::fclose(out);
    }
}

}  // namespace
