// The frame's streaming contexts: the same bytes as the one-shot call and
// the program for every level, block size and thread count; input and
// output in pieces of any size; FLUSH and END mid-stream; the block
// callback; the memory limit.
#include <gtest/gtest.h>
#include <tessaloom/frame.h>

#include <random>
#include <string>
#include <vector>

#include "support/frame_calls.h"
#include "support/tessaloom_run.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::Decoded;
using testsupport::FrameSettings;
using testsupport::stream_compress;
using testsupport::stream_decompress;

Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Blocks of several kinds, so that every level picks among codecs: text,
// noise, runs, 32-bit columns; a little over two default blocks.
Bytes mixed(size_t n) {
    Bytes d;
    uint32_t seed = 10;
    while (d.size() < n) {
        d = cat(d, testsupport::markov_bytes(300000, seed++));
        d = cat(d, testsupport::random_bytes(70000, seed++));
        d = cat(d, testsupport::run_bytes(150000, seed++));
        for (uint32_t i = 0; i < 20000; ++i)
            for (int k = 0; k < 4; ++k) d.push_back(uint8_t((i * 2654435761u) >> (8 * k)));
    }
    d.resize(n);
    return d;
}

using FrameProgram = tslrun::TessaloomProgram;

TEST_F(FrameProgram, StreamsWriteTheProgramsBytesForEverySetting) {
    const Bytes data = mixed((size_t(2) << 20) + 4321);
    const std::string input = write_file("mixed.bin", data);
    for (int level : {1, 5, 9}) {
        for (uint32_t block : {uint32_t(TESSALOOM_FRAME_MIN_BLOCK_SIZE), uint32_t(TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE)}) {
            char level_arg[8];
            std::snprintf(level_arg, sizeof level_arg, "-%d", level);
            SCOPED_TRACE(std::string(level_arg) + ", block " + std::to_string(block));
            const tslrun::Result program = run({level_arg, "-B", std::to_string(block), "-T1", "-c", input});
            ASSERT_EQ(program.status, 0) << program.err;
            for (int threads : {1, 4}) {
                FrameSettings s{level, block, threads};
                EXPECT_TRUE(stream_compress(data, s) == program.out) << threads << " threads";
                const Decoded d = stream_decompress(program.out, threads);
                EXPECT_EQ(d.code, 0) << d.message;
                EXPECT_TRUE(d.out == data);
            }
            if (block == TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE) {
                Bytes one(tessaloom_frame_bound(data.size()));
                one.resize(tessaloom_frame_compress(one.data(), one.size(), data.data(), data.size(), level));
                EXPECT_TRUE(one == program.out) << "one-shot";
            }
            if (level == 5) {
                const tslrun::Result four = run({"-5", "-B", std::to_string(block), "-T4", "-c", input});
                EXPECT_TRUE(four.out == program.out) << "program on 4 threads";
            }
        }
    }
}

TEST(FrameStreams, PiecesOfAnySizeGiveTheSameBytes) {
    const Bytes data = mixed(9000);
    const FrameSettings s{5, 1024, 1};
    const Bytes whole = stream_compress(data, s);
    ASSERT_FALSE(whole.empty());
    const testsupport::PieceFn one_byte = [](size_t) { return size_t(1); };
    std::mt19937 rng(17);
    const testsupport::PieceFn random = [&rng](size_t) { return size_t(1 + rng() % 3000); };
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        const FrameSettings t{5, 1024, threads};
        EXPECT_TRUE(stream_compress(data, t, one_byte, one_byte) == whole) << "1-byte pieces";
        EXPECT_TRUE(stream_compress(data, t, random, random) == whole) << "random pieces";
        EXPECT_TRUE(stream_decompress(whole, threads, 0, TESSALOOM_DECODE, one_byte, one_byte).out == data);
        const Decoded d = stream_decompress(whole, threads, 0, TESSALOOM_DECODE, random, random);
        EXPECT_EQ(d.code, 0) << d.message;
        EXPECT_TRUE(d.out == data);
        EXPECT_EQ(d.totals.raw, data.size());
        EXPECT_EQ(d.totals.framed, whole.size());
        EXPECT_EQ(d.totals.blocks, 9u);
    }
}

// Runs one compression call with all the room it can need (held blocks
// included: they are under a default block each here).
int compress_call(tessaloom_cstream *cs, const Bytes &data, int op, Bytes &framed) {
    Bytes room(tessaloom_frame_bound(data.size()) + (size_t(1) << 21));  // and what earlier calls held
    tessaloom_inbuf in{data.data(), data.size(), 0};
    tessaloom_outbuf out{room.data(), room.size(), 0};
    const int r = tessaloom_cstream_compress(cs, &out, &in, op);
    EXPECT_EQ(in.pos, in.size);
    framed.insert(framed.end(), room.begin(), room.begin() + out.pos);
    return r;
}

TEST(FrameStreams, FlushWritesAShortBlockAndEndStartsANewFrame) {
    const Bytes a = testsupport::markov_bytes(3000, 1), b = testsupport::markov_bytes(2000, 2);
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        tessaloom_cstream *cs = tessaloom_cstream_create(5, 0, threads);
        ASSERT_TRUE(cs);
        Bytes framed;
        ASSERT_EQ(compress_call(cs, Bytes(a.begin(), a.begin() + 1000), TESSALOOM_CONTINUE, framed), 0);
        ASSERT_EQ(compress_call(cs, {}, TESSALOOM_FLUSH, framed), 0);
        // Everything taken so far decodes now, without the end of the frame.
        tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_DECODE);
        Bytes got(5000);
        tessaloom_inbuf in{framed.data(), framed.size(), 0};
        tessaloom_outbuf out{got.data(), got.size(), 0};
        EXPECT_EQ(tessaloom_dstream_decompress(ds, &out, &in, 0), 0);
        EXPECT_TRUE(Bytes(got.begin(), got.begin() + out.pos) == Bytes(a.begin(), a.begin() + 1000));
        tessaloom_dstream_free(ds);
        ASSERT_EQ(compress_call(cs, Bytes(a.begin() + 1000, a.end()), TESSALOOM_END, framed), 0);
        ASSERT_EQ(compress_call(cs, {}, TESSALOOM_END, framed), 0);  // no second, empty frame
        const size_t first = framed.size();
        ASSERT_EQ(compress_call(cs, b, TESSALOOM_END, framed), 0);
        tessaloom_frame_totals t;
        tessaloom_cstream_totals(cs, &t);
        EXPECT_EQ(t.raw, a.size() + b.size());
        EXPECT_EQ(t.blocks, 3u);
        EXPECT_EQ(t.framed, framed.size());
        tessaloom_cstream_free(cs);
        // The second frame is the one-shot frame of b.
        Bytes second(tessaloom_frame_bound(b.size()));
        second.resize(tessaloom_frame_compress(second.data(), second.size(), b.data(), b.size(), 5));
        EXPECT_TRUE(Bytes(framed.begin() + first, framed.end()) == second);
        const Decoded d = stream_decompress(framed);
        EXPECT_EQ(d.code, 0) << d.message;
        EXPECT_TRUE(d.out == cat(a, b));
        const Decoded listed = stream_decompress(framed, 1, 0, TESSALOOM_LIST);
        EXPECT_EQ(listed.totals.blocks, 3u);
        EXPECT_EQ(listed.totals.raw, a.size() + b.size());
    }
}

TEST(FrameStreams, AFixedCodecIsSetBeforeTheFirstInput) {
    const Bytes data = testsupport::markov_bytes(5000, 3);
    FrameSettings s{0, 1024, 1, TESSALOOM_FRAME_RANGE, 0x1};
    const Bytes framed = stream_compress(data, s);
    std::vector<tessaloom_block_info> blocks;
    tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_LIST);
    tessaloom_dstream_on_block(
        ds, [](void *ctx, const tessaloom_block_info *b) { static_cast<decltype(blocks) *>(ctx)->push_back(*b); },
        &blocks);
    tessaloom_inbuf in{framed.data(), framed.size(), 0};
    tessaloom_outbuf out{nullptr, 0, 0};
    EXPECT_EQ(tessaloom_dstream_decompress(ds, &out, &in, 1), 0);
    tessaloom_dstream_free(ds);
    ASSERT_EQ(blocks.size(), 5u);
    uint64_t offset = 16;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].index, i);
        EXPECT_EQ(blocks[i].offset, offset);
        EXPECT_EQ(blocks[i].codec, TESSALOOM_FRAME_RANGE);
        EXPECT_EQ(blocks[i].flags, 0x1u);
        offset += 24 + blocks[i].coded_size;
    }
    tessaloom_cstream *cs = tessaloom_cstream_create(0, 0, 1);
    Bytes sink;
    ASSERT_EQ(compress_call(cs, data, TESSALOOM_CONTINUE, sink), 0);
    EXPECT_EQ(tessaloom_cstream_set_codec(cs, TESSALOOM_FRAME_RANS16, 0), TESSALOOM_FRAME_ESTAGE);
    EXPECT_EQ(tessaloom_cstream_set_codec(cs, 3, 0), TESSALOOM_FRAME_EARGUMENT);
    tessaloom_cstream_free(cs);
}

TEST(FrameStreams, TheMemoryLimitSetsTheThreadsOrRefusesTheFrame) {
    const Bytes data = testsupport::markov_bytes(300000, 4);
    const Bytes framed = stream_compress(data, FrameSettings{1, 65536, 1});
    const uint64_t one = tessaloom_frame_decode_memory(1, 65536), two = tessaloom_frame_decode_memory(2, 65536);
    EXPECT_EQ(one, 2u * 65536);
    EXPECT_EQ(two, 16u * 65536);
    const Decoded fewer = stream_decompress(framed, 4, two);
    EXPECT_EQ(fewer.code, 0) << fewer.message;
    EXPECT_EQ(fewer.totals.threads, 2);
    EXPECT_TRUE(fewer.out == data);
    const Decoded refused = stream_decompress(framed, 4, one - 1);
    EXPECT_EQ(refused.code, TESSALOOM_FRAME_EMEMORY);
    EXPECT_EQ(refused.message, "frame of 65536-byte blocks needs 0 MiB, more than the memory limit of 0 MiB");
    EXPECT_TRUE(refused.out.empty());
    // A later frame's header is weighed too, after the first frame's bytes.
    const Bytes big = stream_compress(data, FrameSettings{1, 1u << 22, 1});
    const Decoded second = stream_decompress(cat(framed, big), 1, uint64_t(4) << 20);
    EXPECT_EQ(second.code, TESSALOOM_FRAME_EMEMORY);
    EXPECT_EQ(second.message, "after the end record at byte " + std::to_string(framed.size()) +
                                  ": frame of 4194304-byte blocks needs 8 MiB, more than the memory limit of 4 MiB");
    EXPECT_TRUE(second.out == data);
    // Listing decodes nothing and is not limited.
    EXPECT_EQ(stream_decompress(cat(framed, big), 1, 1, TESSALOOM_LIST).code, 0);
}

TEST(FrameStreams, CallsAfterAFailureAreRefused) {
    tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_DECODE);
    const uint8_t junk[20] = {1, 2, 3, 4};
    tessaloom_inbuf in{junk, sizeof junk, 0};
    tessaloom_outbuf out{nullptr, 0, 0};
    EXPECT_EQ(tessaloom_dstream_decompress(ds, &out, &in, 0), TESSALOOM_FRAME_EFORMAT);
    EXPECT_STREQ(tessaloom_dstream_message(ds), "not a tessaloom stream (wrong magic number)");
    in.pos = 0;
    EXPECT_EQ(tessaloom_dstream_decompress(ds, &out, &in, 1), TESSALOOM_FRAME_ESTAGE);
    tessaloom_dstream_free(ds);
    tessaloom_cstream *cs = tessaloom_cstream_create(1, 0, 1);
    EXPECT_EQ(tessaloom_cstream_compress(cs, &out, &in, 3), TESSALOOM_FRAME_EARGUMENT);
    tessaloom_cstream_free(cs);
    tessaloom_cstream_free(nullptr);
    tessaloom_dstream_free(nullptr);
}

}  // namespace
