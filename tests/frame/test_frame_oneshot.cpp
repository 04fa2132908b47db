// The frame's one-shot calls: round trips over a table of shapes and the
// corpus, the bound, the size query on valid and broken streams, too
// little room, and the codes and messages of damaged and truncated streams
// (the same from the one-shot call, a whole-buffer stream and a stream fed
// one byte at a time).
#include <gtest/gtest.h>
#include <tessaloom/frame.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "frame/format.h"
#include "support/corpus.h"
#include "support/frame_calls.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fr = tessaloom::frame;
constexpr size_t kBlock = TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE;

Bytes compress(const Bytes &data, int level = 0) {
    Bytes out(tessaloom_frame_bound(data.size()));
    const size_t n = tessaloom_frame_compress(out.data(), out.size(), data.data(), data.size(), level);
    EXPECT_GT(n, 0u);
    out.resize(n);
    return out;
}

int decompress(const Bytes &framed, size_t room, Bytes &out) {
    out.assign(room, 0);
    size_t size = room;
    const int r = tessaloom_frame_decompress(out.data(), &size, framed.data(), framed.size());
    EXPECT_LE(size, room);
    out.resize(size);
    return r;
}

Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameOneShot, RoundTripsEveryShape) {
    const Bytes text = testsupport::markov_bytes(3 * kBlock + 12345, 1);
    const struct {
        const char *name;
        Bytes data;
        uint64_t blocks;
    } cases[] = {
        {"empty", {}, 0},
        {"one byte", {42}, 1},
        {"exactly a block", Bytes(text.begin(), text.begin() + kBlock), 1},
        {"a block and a byte", Bytes(text.begin(), text.begin() + kBlock + 1), 2},
        {"several blocks", text, 4},
        {"incompressible", testsupport::random_bytes(kBlock + 999, 2), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes framed = compress(c.data);
        ASSERT_FALSE(framed.empty());
        EXPECT_LE(framed.size(), tessaloom_frame_bound(c.data.size()));
        if (c.data.empty()) {
            EXPECT_EQ(framed.size(), 40u);
        }
        EXPECT_EQ(tessaloom_frame_content_size(framed.data(), framed.size()), int64_t(c.data.size()));
        Bytes out;
        EXPECT_EQ(decompress(framed, c.data.size(), out), 0);
        EXPECT_TRUE(out == c.data);
        const testsupport::Decoded listed = testsupport::stream_decompress(framed, 1, 0, TESSALOOM_LIST);
        EXPECT_EQ(listed.code, 0) << listed.message;
        EXPECT_EQ(listed.totals.blocks, c.blocks);
        EXPECT_TRUE(listed.out.empty());
        // Too little room: refused, the bytes written a prefix of the data.
        if (!c.data.empty()) {
            EXPECT_EQ(decompress(framed, c.data.size() - 1, out), TESSALOOM_FRAME_EDSTSIZE);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), c.data.begin()));
        }
        // Too little room to compress: refused, never past the room.
        Bytes small(framed.size() - 1);
        EXPECT_EQ(tessaloom_frame_compress(small.data(), small.size(), c.data.data(), c.data.size(), 0), 0u);
    }
}

TEST(FrameOneShot, RoundTripsTheCorpusAtEveryLevel) {
    SKIP_WITHOUT_CORPUS();
    Bytes all;
    for (const auto &f : testsupport::load_corpus()) all.insert(all.end(), f.data.begin(), f.data.end());
    all.resize(std::min(all.size(), size_t(6) << 20));
    for (int level : {1, 5, 9}) {
        SCOPED_TRACE(level);
        const Bytes framed = compress(all, level);
        EXPECT_LT(framed.size(), all.size());
        Bytes out;
        EXPECT_EQ(decompress(framed, all.size(), out), 0);
        EXPECT_TRUE(out == all);
    }
}

TEST(FrameOneShot, ArgumentsOutOfRangeAreRefused) {
    uint8_t room[64];
    const uint8_t one = 1;
    EXPECT_EQ(tessaloom_frame_compress(room, sizeof room, &one, 1, 10), 0u);
    EXPECT_EQ(tessaloom_frame_compress(room, sizeof room, &one, 1, -1), 0u);
    EXPECT_EQ(tessaloom_frame_compress(room, sizeof room, nullptr, 1, 0), 0u);
    EXPECT_EQ(tessaloom_frame_compress(room, sizeof room, nullptr, 0, 0), 40u);
    size_t size = 0;
    EXPECT_EQ(tessaloom_frame_decompress(room, nullptr, room, 40), TESSALOOM_FRAME_EARGUMENT);
    EXPECT_EQ(tessaloom_frame_decompress(room, &size, nullptr, 40), TESSALOOM_FRAME_EARGUMENT);
    EXPECT_EQ(tessaloom_frame_content_size(nullptr, 3), -1);
    EXPECT_EQ(tessaloom_frame_bound(SIZE_MAX), 0u);
    EXPECT_EQ(tessaloom_cstream_create(0, TESSALOOM_FRAME_MIN_BLOCK_SIZE - 1, 1), nullptr);
    EXPECT_EQ(tessaloom_cstream_create(0, 0, TESSALOOM_FRAME_MAX_THREADS + 1), nullptr);
    EXPECT_EQ(tessaloom_dstream_create(1, 0, 7), nullptr);
    for (int code = 0; code >= -8; --code) EXPECT_NE(tessaloom_frame_error_text(code), nullptr);
    EXPECT_STREQ(tessaloom_frame_codec_name(TESSALOOM_FRAME_RANGE), "range");
    EXPECT_EQ(tessaloom_frame_codec_name(3), nullptr);
}

TEST(FrameOneShot, ConcatenatedFramesAreOneStream) {
    const Bytes a = testsupport::markov_bytes(5000, 3), b = testsupport::random_bytes(3000, 4);
    const Bytes framed = cat(cat(compress(a), compress({})), compress(b, 9));
    EXPECT_EQ(tessaloom_frame_content_size(framed.data(), framed.size()), int64_t(a.size() + b.size()));
    Bytes out;
    EXPECT_EQ(decompress(framed, a.size() + b.size(), out), 0);
    EXPECT_TRUE(out == cat(a, b));
}

// A frame of three 1 KiB blocks (the middle one stored) and its pieces'
// offsets.
struct Sample {
    Bytes data, framed;
    size_t block1 = 0, block2 = 0, end = 0;  // record offsets
};

Sample sample() {
    Sample s;
    s.data = cat(cat(testsupport::markov_bytes(1024, 5), testsupport::random_bytes(1024, 6)),
                 testsupport::markov_bytes(700, 7));
    testsupport::FrameSettings settings;
    settings.block_size = 1024;
    s.framed = testsupport::stream_compress(s.data, settings);
    size_t at = fr::kFileHeaderSize;
    size_t *offsets[] = {&s.block1, &s.block2, &s.end};
    for (size_t *o : offsets) {
        at += fr::kRecordSize + tessaloom::load_le32(s.framed.data() + at + 12);
        *o = at;
    }
    return s;
}

TEST(FrameOneShot, BrokenStreamsGiveTheirCodeAndMessage) {
    const Sample s = sample();
    ASSERT_EQ(s.framed.size(), s.end + fr::kRecordSize);
    ASSERT_EQ(s.framed[s.block1 + 1], TESSALOOM_FRAME_STORED);
    const auto cut = [&](size_t n) { return Bytes(s.framed.begin(), s.framed.begin() + n); };
    const auto flip = [&](size_t at) {
        Bytes b = s.framed;
        b[at] ^= 0x10;
        return b;
    };
    Bytes version = s.framed;
    version[4] = 2;
    Bytes lying_end = s.framed;
    fr::write_end_record(lying_end.data() + s.end, {4, s.data.size()});
    const std::string at1 = "block 1 (record at byte " + std::to_string(s.block1) + "): ";
    const std::string after = "after the end record at byte " + std::to_string(s.framed.size()) + ": ";
    const struct {
        const char *name;
        Bytes stream;
        int code;
        std::string message;
        size_t written;  // decoded bytes given out before the failure
    } cases[] = {
        {"empty", {}, TESSALOOM_FRAME_EFORMAT, "empty input: not a tessaloom stream", 0},
        {"foreign", {'x', 'y', 'z'}, TESSALOOM_FRAME_EFORMAT, "not a tessaloom stream (wrong magic number)", 0},
        {"header cut", cut(10), TESSALOOM_FRAME_ETRUNCATED, "truncated file header", 0},
        {"newer version", version, TESSALOOM_FRAME_EFORMAT,
         "unknown format version 2 (this program reads version 1)", 0},
        {"header damaged", flip(9), TESSALOOM_FRAME_EDAMAGED, "file header checksum mismatch", 0},
        {"no block", cut(16), TESSALOOM_FRAME_ETRUNCATED,
         "stream ends before its first block, without an end record", 0},
        {"coded bytes cut", cut(50), TESSALOOM_FRAME_ETRUNCATED,
         "block 0 (record at byte 16): truncated coded data", 0},
        {"record damaged", flip(16 + 8), TESSALOOM_FRAME_EDAMAGED,
         "block 0 (record at byte 16): record checksum mismatch", 0},
        {"after a block", cut(s.block1), TESSALOOM_FRAME_ETRUNCATED,
         "stream ends after block 0 without an end record", 1024},
        {"record cut", cut(s.block1 + 5), TESSALOOM_FRAME_ETRUNCATED, at1 + "truncated record", 1024},
        {"stored block damaged", flip(s.block1 + 24 + 100), TESSALOOM_FRAME_EDAMAGED, at1 + "checksum mismatch",
         1024},
        {"end record lies", lying_end, TESSALOOM_FRAME_EDAMAGED,
         "end record at byte " + std::to_string(s.end) + " announces 4 blocks of 2748 bytes, the frame holds 3 "
         "blocks of 2748 bytes", 2748},
        {"trailing data", cat(s.framed, {'P', 'K', 3, 4, 0}), TESSALOOM_FRAME_EFORMAT,
         after + "trailing data that is not a tessaloom stream", 2748},
        {"trailing header cut", cat(s.framed, cut(6)), TESSALOOM_FRAME_ETRUNCATED, after + "truncated file header",
         2748},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(decompress(c.stream, s.data.size(), out), c.code);
        EXPECT_EQ(tessaloom_frame_content_size(c.stream.data(), c.stream.size()),
                  std::string(c.name) == "stored block damaged" ? int64_t(s.data.size()) : -1);
        for (size_t piece : {size_t(0), size_t(1)}) {
            const testsupport::PieceFn pieces = piece ? [](size_t) { return size_t(1); } : testsupport::PieceFn();
            const testsupport::Decoded d = testsupport::stream_decompress(c.stream, 2, 0, TESSALOOM_DECODE, pieces);
            EXPECT_EQ(d.code, c.code) << piece;
            EXPECT_EQ(d.message, c.message) << piece;
            EXPECT_EQ(d.out.size(), c.written) << piece;
            EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), s.data.begin())) << piece;
        }
    }
}

}  // namespace
