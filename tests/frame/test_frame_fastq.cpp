// FASTQ text through the compression context: blocks cut at records and
// coded as FASTQ blocks, the same frame for every thread count and every
// way the input arrives; the format's three kinds; the calls' refusals.
#include <gtest/gtest.h>
#include <tessaloom/frame.h>

#include <random>
#include <string>
#include <vector>

#include "support/frame_calls.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::FrameSettings;
using testsupport::stream_compress;
using testsupport::stream_decompress;

// Records of random reads of varied lengths.
Bytes reads(size_t records, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string text;
    for (size_t i = 0; i < records; ++i) {
        const uint32_t len = 30 + uint32_t(rng() % 120);
        std::string bases, quals;
        for (uint32_t k = 0; k < len; ++k) {
            bases += "ACGT"[rng() % 4];
            quals += char('#' + rng() % 40);
        }
        text += "@r" + std::to_string(seed) + "." + std::to_string(i) + "\n" + bases + "\n+\n" + quals + "\n";
    }
    return Bytes(text.begin(), text.end());
}

// The codec of each block of a one-frame stream, from its records.
std::vector<int> block_codecs(const Bytes &framed) {
    std::vector<int> codecs;
    size_t at = 16;
    while (at + 24 <= framed.size() && framed[at] == 'B') {
        codecs.push_back(framed[at + 1]);
        const uint32_t coded = uint32_t(framed[at + 12]) | uint32_t(framed[at + 13]) << 8 |
                               uint32_t(framed[at + 14]) << 16 | uint32_t(framed[at + 15]) << 24;
        at += 24 + coded;
    }
    return codecs;
}

TEST(FrameFastq, SameFrameForEveryThreadCountAndPieceSize) {
    const Bytes data = reads(1500, 1);
    FrameSettings s;
    s.block_size = 16384;
    const Bytes one = stream_compress(data, s);
    ASSERT_FALSE(one.empty());
    const std::vector<int> codecs = block_codecs(one);
    ASSERT_GT(codecs.size(), 10u);
    for (int c : codecs) EXPECT_EQ(c, TESSALOOM_FRAME_FASTQ);
    for (int threads : {2, 5}) {
        s.threads = threads;
        EXPECT_TRUE(stream_compress(data, s) == one) << threads << " threads";
        EXPECT_TRUE(stream_compress(data, s, [](size_t i) { return 1 + i * 7 % 3001; }) == one)
            << threads << " threads, input in odd pieces";
    }
    const testsupport::Decoded d = stream_decompress(one, 3);
    EXPECT_EQ(d.code, 0) << d.message;
    EXPECT_TRUE(d.out == data);
}

TEST(FrameFastq, FormatKinds) {
    const Bytes data = reads(600, 2);
    FrameSettings s;
    s.format = TESSALOOM_FORMAT_RAW;
    const Bytes raw = stream_compress(data, s);
    for (int c : block_codecs(raw)) EXPECT_NE(c, TESSALOOM_FRAME_FASTQ);
    // One block either way (8 MiB blocks for FASTQ text, 1 MiB otherwise).
    s.format = TESSALOOM_FORMAT_FASTQ;
    const Bytes fastq = stream_compress(data, s);
    s.format = TESSALOOM_FORMAT_AUTO;
    const Bytes automatic = stream_compress(data, s);
    EXPECT_TRUE(fastq == automatic);
    EXPECT_EQ(block_codecs(fastq), std::vector<int>{TESSALOOM_FRAME_FASTQ});
    EXPECT_LT(fastq.size(), raw.size());
    // A fixed codec: raw blocks unless FASTQ is asked for.
    s.format = -1;
    s.codec = TESSALOOM_FRAME_RANS16;
    s.flags = 1;
    for (int c : block_codecs(stream_compress(data, s))) EXPECT_EQ(c, TESSALOOM_FRAME_RANS16);
    // Text that is not FASTQ: the frame of the raw kind, byte for byte.
    const std::string prose(50000, 'x');
    const Bytes text(prose.begin(), prose.end());
    FrameSettings a, r;
    r.format = TESSALOOM_FORMAT_RAW;
    EXPECT_TRUE(stream_compress(text, a) == stream_compress(text, r));
    for (const Bytes *framed : {&raw, &fastq}) EXPECT_TRUE(stream_decompress(*framed).out == data);
}

TEST(FrameFastq, CallsOutOfOrderOrRangeRefused) {
    tessaloom_cstream *cs = tessaloom_cstream_create(0, 0, 1);
    ASSERT_TRUE(cs);
    EXPECT_EQ(tessaloom_cstream_set_format(cs, 3), TESSALOOM_FRAME_EARGUMENT);
    EXPECT_EQ(tessaloom_cstream_set_format(cs, -1), TESSALOOM_FRAME_EARGUMENT);
    EXPECT_EQ(tessaloom_cstream_set_format(nullptr, TESSALOOM_FORMAT_RAW), TESSALOOM_FRAME_EARGUMENT);
    EXPECT_EQ(tessaloom_cstream_set_codec(cs, TESSALOOM_FRAME_FASTQ, 0), TESSALOOM_FRAME_EARGUMENT);
    const uint8_t byte = '@';
    uint8_t room[64];
    tessaloom_inbuf in{&byte, 1, 0};
    tessaloom_outbuf out{room, sizeof room, 0};
    EXPECT_EQ(tessaloom_cstream_compress(cs, &out, &in, TESSALOOM_CONTINUE), 0);
    EXPECT_EQ(tessaloom_cstream_set_format(cs, TESSALOOM_FORMAT_RAW), TESSALOOM_FRAME_ESTAGE);
    tessaloom_cstream_free(cs);
}

// FLUSH in the middle of a record: the text up to it is all written (the
// record cut there), and the records after it are FASTQ blocks again.
TEST(FrameFastq, FlushInsideARecord) {
    const Bytes a = reads(300, 3), b = reads(300, 4);
    const size_t cut = a.size() / 2 + 7;
    tessaloom_cstream *cs = tessaloom_cstream_create(5, 4096, 2);
    ASSERT_TRUE(cs);
    Bytes framed, room(1 << 20);
    auto call = [&](const uint8_t *p, size_t n, int op) {
        tessaloom_inbuf in{p, n, 0};
        tessaloom_outbuf out{room.data(), room.size(), 0};
        EXPECT_EQ(tessaloom_cstream_compress(cs, &out, &in, op), 0);
        framed.insert(framed.end(), room.begin(), room.begin() + long(out.pos));
    };
    call(a.data(), cut, TESSALOOM_FLUSH);
    const testsupport::Decoded part = stream_decompress(framed);
    EXPECT_TRUE(part.out == Bytes(a.begin(), a.begin() + long(cut)));
    call(a.data() + cut, a.size() - cut, TESSALOOM_CONTINUE);
    call(b.data(), b.size(), TESSALOOM_END);
    tessaloom_cstream_free(cs);
    const testsupport::Decoded d = stream_decompress(framed);
    EXPECT_EQ(d.code, 0) << d.message;
    EXPECT_TRUE(d.out == [&] {
        Bytes all = a;
        all.insert(all.end(), b.begin(), b.end());
        return all;
    }());
    const std::vector<int> codecs = block_codecs(framed);
    ASSERT_FALSE(codecs.empty());
    EXPECT_EQ(codecs.back(), TESSALOOM_FRAME_FASTQ);
}

// Records whose bases and qualities are random bytes (no line ends): FASTQ
// that hardly any codec shrinks: blocks stored or near their raw size.
Bytes noise_reads(size_t records, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes text;
    auto line = [&](size_t len) {
        for (size_t k = 0; k < len; ++k) text.push_back(uint8_t(11 + rng() % 245));
        text.push_back('\n');
    };
    for (size_t i = 0; i < records; ++i) {
        text.push_back('@');
        line(12);
        const size_t len = 50 + rng() % 100;
        line(len);
        text.push_back('+');
        text.push_back('\n');
        line(len);
    }
    return text;
}

// The one-shot call writes the default context's frame, FASTQ blocks and
// all, at every level, and within tessaloom_frame_bound: a block keeps the
// smaller of the transform and the level's choice, which is stored at
// worst.  The frame needs all of its room and no more.
TEST(FrameFastq, OneShotIsTheDefaultContextsFrameWithinTheBound) {
    const struct {
        const char *name;
        Bytes data;
        int fastq;  // 1: every block FASTQ, 0: none, -1: either
    } cases[] = {
        {"reads", reads(600, 5), 1},
        {"reads of noise", noise_reads(400, 6), -1},
        {"reads after a line of prose", [] {
             const std::string prose = "not a record\n";
             Bytes d(prose.begin(), prose.end());
             const Bytes r = reads(300, 7);
             d.insert(d.end(), r.begin(), r.end());
             return d;
         }(), -1},
        {"noise", testsupport::random_bytes(TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE + 999, 8), 0},
        {"text", testsupport::markov_bytes(70000, 9), 0},
    };
    for (const auto &c : cases) {
        for (int level = TESSALOOM_FRAME_MIN_LEVEL; level <= TESSALOOM_FRAME_MAX_LEVEL; ++level) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            const size_t bound = tessaloom_frame_bound(c.data.size());
            Bytes one(bound);
            one.resize(tessaloom_frame_compress(one.data(), one.size(), c.data.data(), c.data.size(), level));
            ASSERT_FALSE(one.empty());
            FrameSettings s;
            s.level = level;
            EXPECT_TRUE(one == stream_compress(c.data, s));
            if (c.fastq >= 0) {
                for (int codec : block_codecs(one)) EXPECT_EQ(codec == TESSALOOM_FRAME_FASTQ, c.fastq == 1);
            }
            Bytes short_room(one.size() - 1);
            EXPECT_EQ(tessaloom_frame_compress(short_room.data(), short_room.size(), c.data.data(), c.data.size(),
                                               level),
                      0u);
            const testsupport::Decoded d = stream_decompress(one);
            EXPECT_EQ(d.code, 0) << d.message;
            EXPECT_TRUE(d.out == c.data);
        }
    }
}

}  // namespace
