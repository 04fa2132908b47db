// Corrupted, truncated and invented streams: the decoder refuses every
// truncation, and whatever it does with other damage it never reads outside
// its input or writes outside its output.
// Inputs and outputs sit against guard pages; the sanitizer build checks the
// rest (leaks of released outputs included).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/varint.h"
#include "harness/guarded.h"
#include "support/corpus.h"
#include "support/range_calls.h"

using namespace rangetest;

namespace {

Bytes sample(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes d;
    while (d.size() < n) {
        const uint8_t c = uint8_t("@@@ACGT  qual:IIII#\n"[rng() % 20]);
        d.insert(d.end(), 1 + rng() % 4, c);
    }
    d.resize(n);
    return d;
}

// Decodes with an allocated output and with guarded outputs of the stored
// length, a shorter and a longer one; only termination and bounds matter.
void decode_every_way(const Bytes &s, uint32_t len) {
    (void)decode(s);
    for (long cap : {long(len), long(len / 2), long(len) + 3, 0L}) (void)decode(s, cap);
}

const int kFlags[] = {0x00, 0x01, 0x41, 0xC1, 0x81, 0x20, 0x11, 0x09, 0xC9,
                      0x49 | TESSALOOM_STRIPES(3)};

TEST(RangeHostile, EveryTruncation) {
    const Bytes d = sample(700, 1);
    for (int f : kFlags) {
        const Bytes s = *encode(d, f);
        for (size_t k = 0; k < s.size(); k++) {
            const Bytes t(s.begin(), s.begin() + long(k));
            // Every cut is refused: the coded payload runs out, or a stored
            // one or a section is short.
            EXPECT_FALSE(decode(t)) << "flags " << f << " cut to " << k;
            if (!t.empty()) decode_every_way(t, 700);
        }
    }
}

TEST(RangeHostile, ByteAndBitCorruption) {
    std::mt19937 rng(2);
    for (uint32_t seed = 3; seed < 6; seed++) {
        const Bytes d = sample(2000 + seed * 500, seed);
        for (int f : kFlags) {
            const Bytes s = *encode(d, f);
            for (int trial = 0; trial < 60; trial++) {
                Bytes c = s;
                const int edits = 1 + int(rng() % 3);
                for (int e = 0; e < edits; e++) {
                    // Favour the header, where lengths and counts live.
                    const size_t at = rng() % 2 ? rng() % std::min<size_t>(c.size(), 12)
                                                : rng() % c.size();
                    c[at] = rng() % 2 ? uint8_t(rng()) : uint8_t(c[at] ^ (1u << (rng() % 8)));
                }
                decode_every_way(c, uint32_t(d.size()));
            }
        }
    }
}

// Streams made up from scratch: every flags byte with random tails, and
// striped indexes with extreme sizes.
TEST(RangeHostile, InventedStreams) {
    std::mt19937 rng(4);
    testing::internal::CaptureStderr();  // FLAG_EXT streams write their message
    for (int flags = 0; flags < 256; flags++) {
        for (int trial = 0; trial < 12; trial++) {
            Bytes s(1 + rng() % 40);
            for (auto &b : s) b = uint8_t(rng());
            s[0] = uint8_t(flags);
            if (trial % 3 == 0 && s.size() > 1) s[1] = uint8_t(rng() % 64);  // small length
            decode_every_way(s, 64);
        }
    }
    const std::vector<Bytes> crafted = {
        {0x08, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x01, 0x30},  // huge length
        {0x08, 0x05, 0xFF, 0x01},                              // N too large for the input
        {0x08, 0x05, 0x01, 0x00, 0x30},                        // column size 0
        {0x08, 0x05, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},      // column size too large
        {0x08, 0x05, 0x02, 0x02, 0x02, 0x35, 0x01},            // sizes beyond the input
        {0x08, 0x04, 0x01, 0x02, 0x30, 0x00},                  // column shorter than its length
        {0x40, 0x8F, 0xFF, 0xFF, 0xFF, 0x7E, 0x00},            // length above the limit
        {0x40, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x80, 0x10, 0x05, 0x01},                              // packing metadata cut short
        {0x80, 0x10, 0x02, 0x01, 0x02, 0x7F, 0x00},            // P above the length
    };
    for (const Bytes &s : crafted) {
        EXPECT_FALSE(decode(s));
        EXPECT_FALSE(decode(s, 16));
    }
    (void)testing::internal::GetCapturedStderr();
}

// A run-length stream whose stored length was raised to 2^31 - 2 and whose
// tail was cut: once the coded bytes are gone the run model goes on
// decoding "continue", and each run must stop there rather than fill the
// announced length.  Decoded into a lazily provided buffer of that length,
// of which only pages near the bytes the stream holds may be written; the
// allocating form refuses the same stream.
TEST(RangeHostile, RaisedLengthWithCutRunsStopsWhereTheInputEnds) {
    Bytes real = testsupport::load_corpus_file("derived/fq_ERR127302_qual_lines_nl.txt");
    if (real.size() > 100000) real.resize(100000);
    const std::vector<Bytes> inputs = {sample(100000, 9), real};
    for (const Bytes &d : inputs) {
        if (d.empty()) continue;  // no corpus
        for (int f : {0x40, 0x41}) {
            Bytes s = *encode(d, f);
            ASSERT_GT(s.size(), 1040u);
            // Replace the stored length (the varint at offset 1) by 2^31 - 2.
            const int old_len = tessaloom::varint_size_u32(uint32_t(d.size()));
            s.erase(s.begin() + 1, s.begin() + 1 + old_len);
            const uint8_t huge[] = {0x87, 0xFF, 0xFF, 0xFF, 0x7E};
            s.insert(s.begin() + 1, huge, huge + 5);
            s.resize(1030);

            EXPECT_FALSE(decode(s)) << "flags " << f;
            harness::GuardedBuffer in(s);
            harness::LazyBuffer out(0x7FFFFFFE);
            uint32_t size = 0x7FFFFFFE;
            EXPECT_FALSE(range_uncompress_into(in.data(), uint32_t(s.size()), out.data(), &size));
            const long pages = out.resident_pages();
            // The input's own bytes decode to well under a megabyte.
            if (pages >= 0) {
                EXPECT_LE(pages, 256) << "flags " << f;
            }
        }
    }
}

// A packing section with the count byte 0 (no packing) and stored data
// shorter than the stored length: both forms refuse, the allocating one
// before allocating the stored length.
TEST(RangeHostile, UnpackedPackingSectionMustHoldTheStoredLength) {
    const std::vector<Bytes> cases = {
        {0xA0, 0x64, 0x00, 0x05, 0x41, 0x42, 0x43, 0x44, 0x45},              // 100 announced, 5 held
        {0xA0, 0x87, 0xFF, 0xFF, 0xFF, 0x7E, 0x00, 0x05, 0x41, 0x42, 0x43, 0x44, 0x45},
        {0x80, 0x64, 0x00, 0x05, 0x41, 0x42, 0x43, 0x44, 0x45},              // coded, same sizes
        {0xA0, 0x64, 0x00, 0x64},                                            // no payload at all
        {0xA0, 0x64, 0x02, 0x41, 0x42, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05},  // 8 per byte: 13 needed
    };
    for (const Bytes &s : cases) {
        EXPECT_FALSE(decode(s));
        for (long cap : {100L, 4096L}) EXPECT_FALSE(decode(s, cap));
    }
    // The same shape with the stored length held is accepted.
    const Bytes whole = {0xA0, 0x05, 0x00, 0x05, 0x41, 0x42, 0x43, 0x44, 0x45};
    const auto got = decode(whole);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Bytes({0x41, 0x42, 0x43, 0x44, 0x45}));
}

// A payload whose alphabet is the one byte 0 codes some 170,000 bytes per
// coded byte, and all its coded bytes are 0: a changed byte among those the
// coder starts from is refused before anything is written, one read later
// within a stretch of 65,536 literals.
TEST(RangeHostile, OneSymbolPayloadWithChangedCodeStopsAtOnce) {
    const Bytes zeros(1u << 20, 0);
    for (int f : {0x00, 0x01}) {
        const Bytes s = *encode(zeros, f);
        ASSERT_EQ(s[4], 1) << "the alphabet byte m after flags and a 3-byte length";
        for (size_t at : {size_t(6), s.size() - 1}) {
            Bytes bad = s;
            bad[at] = 0x87;
            harness::GuardedBuffer in(bad);
            harness::LazyBuffer out(zeros.size());
            uint32_t size = uint32_t(zeros.size());
            EXPECT_FALSE(range_uncompress_into(in.data(), uint32_t(bad.size()), out.data(), &size));
            const long pages = out.resident_pages();
            if (pages >= 0 && at == 6) {
                EXPECT_EQ(pages, 0) << "flags " << f;
            }
        }
    }
}

}  // namespace
