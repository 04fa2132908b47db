// Stream-level behaviour of the 4x16 container: exact bytes where the
// format fixes them, and the stored flags byte where the encoder decides.
#include "support/rans16_container.h"

#include <cstring>

#include "common/varint.h"

using namespace rans16_test;

namespace {

uint8_t stored_flags(const Bytes &in, int flags) { return encode(in, flags).at(0); }

TEST(Rans16Container, BoundFollowsItsFormula) {
    EXPECT_EQ(rans16_compress_bound(1000, 0), 1848u);
    EXPECT_EQ(rans16_compress_bound(0, 0), 798u);            // 775 + 20 -> 796 -> 798
    // 1050 + 198926 + 20 = 199996 -> 199996 -> 199998
    EXPECT_EQ(rans16_compress_bound(1000, 0x01), 199998u);
    EXPECT_EQ(rans16_compress_bound(1000, 0xC5), 200888u);  // + 1 + 776 + 112, odd sum rounded up
    EXPECT_EQ(rans16_compress_bound(1000, striped(0, 0)), 200020u);    // + 5 * 4 + 1
    EXPECT_EQ(rans16_compress_bound(1000, striped(0, 255)), 201274u);  // + 5 * 255 + 1
    EXPECT_EQ(rans16_compress_bound(1000, FLAG_AUTO_WIDE32), 1848u);         // high bits only
    // The 32-bit result wraps for the largest inputs (the encoder refuses them).
    EXPECT_EQ(rans16_compress_bound(0xFFFFFFFFu, 0x01),
              uint32_t(((uint64_t(0xFFFFFFFFu * 1.05 + 198946) + 1) & ~1ull) + 2));
}

TEST(Rans16Container, EmptyInputIsTwoBytesOrOne) {
    const Bytes empty;
    for (int flags : {0x00, 0x01, 0x05, 0xC5, 0x20, 0x25, striped(0xC1, 8), 0x30}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(encode(empty, flags), (Bytes{0x20, 0x00}));
    }
    for (int flags : {0x10, 0x11, 0xD5, striped(0x10, 3)})
        EXPECT_EQ(encode(empty, flags), (Bytes{0x30}));
    EXPECT_EQ(decode({0x20, 0x00}), Bytes{});
    EXPECT_EQ(decode({0x30}, 0), Bytes{});
}

TEST(Rans16Container, ThreeBytesAreStored) {
    const Bytes abc = {0x61, 0x62, 0x63};
    EXPECT_EQ(encode(abc, 0x00), (Bytes{0x20, 0x03, 0x61, 0x62, 0x63}));
    EXPECT_EQ(encode(abc, 0x10), (Bytes{0x30, 0x61, 0x62, 0x63}));
    EXPECT_EQ(decode({0x20, 0x03, 0x61, 0x62, 0x63}), abc);
    EXPECT_EQ(decode({0x30, 0x61, 0x62, 0x63}, 3), abc);
}

TEST(Rans16Container, StoredEncodingKeepsOnlyTheCatBit) {
    const Bytes in = markov_bytes(5000, 1);
    for (int flags : {0x20, 0x30, 0xF5, striped(0x20, 2) & ~FLAG_STRIPE}) {
        const Bytes s = encode(in, flags);
        ASSERT_EQ(s.size(), 1 + 2 + in.size());
        EXPECT_EQ(s[0], 0x20);
        EXPECT_EQ(Bytes(s.begin() + 3, s.end()), in);
    }
}

// Size rules seen in the stored flags byte: the stripe bit survives above
// 20 bytes, the 32-way bit above 1000; FLAG_AUTO_WIDE32 forces 32-way above
// 49999 bytes and otherwise changes nothing.
TEST(Rans16Container, SizeRules) {
    struct Case {
        size_t n;
        int flags;
        uint8_t keep_mask;  // bits of interest in the stored flags byte
        uint8_t expect;
    };
    const Case cases[] = {
        {20, striped(0, 2), FLAG_STRIPE, 0},
        {21, striped(0, 2), FLAG_STRIPE, FLAG_STRIPE},
        {20, FLAG_WIDE32, FLAG_WIDE32, 0},
        {1000, FLAG_WIDE32, FLAG_WIDE32, 0},
        {1001, FLAG_WIDE32, FLAG_WIDE32, FLAG_WIDE32},
        {1000, FLAG_WIDE32 | FLAG_AUTO_WIDE32, FLAG_WIDE32, 0},
        {49999, FLAG_AUTO_WIDE32, FLAG_WIDE32, 0},
        {50000, FLAG_AUTO_WIDE32, FLAG_WIDE32, FLAG_WIDE32},
        {50000, 0x01 | FLAG_AUTO_WIDE32, FLAG_WIDE32, FLAG_WIDE32},
        {49999, 0x01 | FLAG_WIDE32, FLAG_WIDE32, FLAG_WIDE32},
        {50000, 0x01, FLAG_WIDE32, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " bytes, flags " << std::hex << c.flags);
        const Bytes in = markov_bytes(c.n, uint32_t(c.n));
        const Bytes s = encode(in, c.flags);
        EXPECT_EQ(s.at(0) & c.keep_mask, c.expect);
        EXPECT_EQ(decode(s), in);
    }
}

// FLAG_AUTO_WIDE32 with striping above 49999 bytes keeps the flags as
// given: the columns are 32-way only when FLAG_WIDE32 was asked for.
TEST(Rans16Container, AutoWideLeavesStripedFlagsAlone) {
    const Bytes in = markov_bytes(50000, 5);
    for (int wide : {0, int(FLAG_WIDE32)}) {
        const Bytes s = encode(in, striped(0x01, 2) | FLAG_AUTO_WIDE32 | wide);
        ASSERT_EQ(s.at(0), uint8_t(FLAG_STRIPE | 0x01 | wide));
        uint32_t len, col0;
        size_t p = 1 + tessaloom::varint_get_u32(&s[1], nullptr, &len);
        ASSERT_EQ(s[p++], 2);
        p += tessaloom::varint_get_u32(&s[p], nullptr, &col0);
        p += tessaloom::varint_get_u32(&s[p], nullptr, &col0);
        EXPECT_EQ(s[p] & FLAG_WIDE32, wide);  // first column stream's flags byte
        EXPECT_EQ(decode(s), in);
    }
}

TEST(Rans16Container, OrderOneOnShortInputs) {
    for (size_t n : {4, 7, 8, 9, 12}) {
        SCOPED_TRACE(n);
        const Bytes in = markov_bytes(n, uint32_t(n));
        for (int flags : {0x01, 0x02, 0x03, 0x41, 0x81, 0xC1}) {
            const Bytes s = encode(in, flags);
            EXPECT_EQ(s.at(0) & ORDER_MASK, 0);  // too short to be coded, stored
            EXPECT_EQ(decode(s), in);
        }
    }
    // Packing leaves 0 bytes of 1000: the order-1 request stays in force
    // until the empty payload is stored.
    const Bytes s = encode(Bytes(1000, 'q'), 0x81);
    EXPECT_EQ(s, (Bytes{0xA0, 0x87, 0x68, 0x01, 'q', 0x00}));
}

TEST(Rans16Container, OneRepeatedByteWithPacking) {
    const Bytes in(100, 0x41);
    const Bytes s = encode(in, FLAG_PACK);
    EXPECT_EQ(s, (Bytes{0xA0, 100, 0x01, 0x41, 0x00}));
    EXPECT_EQ(decode(s), in);
    EXPECT_EQ(decode(s, 100), in);
    const Bytes nosize = encode(in, FLAG_PACK | FLAG_NOSIZE);
    EXPECT_EQ(nosize, (Bytes{0xB0, 0x01, 0x41, 0x00}));
    EXPECT_EQ(decode(nosize, 100), in);
}

TEST(Rans16Container, PackingKeptForAllValuesDroppedFromSeventeen) {
    Bytes all = random_bytes(4000, 2);
    for (int v = 0; v < 256; v++) all[size_t(v)] = uint8_t(v);
    const Bytes s = encode(all, FLAG_PACK);
    // Incompressible: packing bit kept with count byte 0, data stored.
    EXPECT_EQ(s.at(0), FLAG_PACK | FLAG_CAT);
    EXPECT_EQ(s.at(3), 0x00);  // after 2 length bytes
    EXPECT_EQ(decode(s), all);

    const Bytes k17 = random_bytes(4000, 3, 17);
    EXPECT_EQ(stored_flags(k17, FLAG_PACK) & FLAG_PACK, 0);
    const Bytes k16 = random_bytes(4000, 3, 16);
    EXPECT_EQ(stored_flags(k16, FLAG_PACK) & FLAG_PACK, FLAG_PACK);
}

// The run-length transform stays only when metadata plus literals are
// below 99 % of the data: a run of r bytes in 1000 otherwise unrepeated
// ones gives M = 3 and L = 1001 - r, so r = 15 is the first that pays.
TEST(Rans16Container, RunLengthNeedsToSaveOnePercent) {
    for (size_t r : {14, 15}) {
        Bytes in(r, 0xFF);
        for (size_t i = 0; in.size() < 1000; i++) in.push_back(uint8_t(i % 200));
        const Bytes s = encode(in, FLAG_RLE);
        EXPECT_EQ(s.at(0) & FLAG_RLE, r == 15 ? FLAG_RLE : 0) << r;
        if (r == 15) {
            // flags, length 1000, A = 2 * 3 + 1 (three metadata bytes, too few
            // to code), L = 986, then the metadata 01 FF 0E.
            EXPECT_EQ(Bytes(s.begin(), s.begin() + 9),
                      (Bytes{s[0], 0x87, 0x68, 0x07, 0x87, 0x5A, 0x01, 0xFF, 0x0E}));
        }
        EXPECT_EQ(decode(s), in);
    }
}

// Incompressible data behind kept transforms: stored with FLAG_CAT, order
// bits cleared, the transform, width and length bits as the encoder left
// them.
TEST(Rans16Container, IncompressibleFallbackBits) {
    const Bytes noise = random_bytes(3000, 4);
    EXPECT_EQ(stored_flags(noise, 0xC7), 0xA4);  // packing (256 values) and 32-way kept
    EXPECT_EQ(stored_flags(noise, 0xD7), 0xB4);
    EXPECT_EQ(stored_flags(noise, 0x03), 0x20);
    // Each random byte three times: the run-length transform pays, the
    // literals are noise.
    Bytes tripled;
    for (uint8_t b : noise) tripled.insert(tripled.end(), 3, b);
    const Bytes coded = encode(tripled, 0x41);
    EXPECT_EQ(coded.at(0), 0x60);
    // A = 2M, even: the metadata (all 256 symbols, then about 3000 run
    // bytes, nearly all 02) are coded by the kernel.
    uint32_t len, a;
    const int k = tessaloom::varint_get_u32(&coded[1], nullptr, &len);
    tessaloom::varint_get_u32(&coded[1 + k], nullptr, &a);
    EXPECT_EQ(a % 2, 0u);
    EXPECT_GT(a / 2, 1u + 256 + 2900);
    EXPECT_EQ(stored_flags(tripled, 0xC5), 0xE4);
    EXPECT_EQ(decode(encode(tripled, 0xC5)), tripled);
}

// Data that compress: the flags byte is the request minus what was not
// used.
TEST(Rans16Container, CompressedStreamsKeepTheirModelBits) {
    const Bytes text = markov_bytes(20000, 6);
    EXPECT_EQ(stored_flags(text, 0x00), 0x00);
    EXPECT_EQ(stored_flags(text, 0x01), 0x01);
    EXPECT_EQ(stored_flags(text, 0x05), 0x05);
    EXPECT_EQ(stored_flags(text, 0x15), 0x15);
    EXPECT_EQ(stored_flags(text, 0xC1), 0x01);  // too many values, no runs
    const Bytes quals = runs_of(20000, 7, 4, 40);  // runs survive packing
    EXPECT_EQ(stored_flags(quals, 0xC1), 0xC1);
}

TEST(Rans16Container, StripedHundredBytesInEightColumns) {
    const Bytes in = markov_bytes(100, 8);
    const Bytes s = encode(in, striped(0x00, 8));
    ASSERT_GE(s.size(), 11u);
    EXPECT_EQ(s[0], FLAG_STRIPE);
    EXPECT_EQ(s[1], 100);
    EXPECT_EQ(s[2], 8);
    uint32_t sizes[8];
    size_t p = 3;
    for (auto &sz : sizes) p += tessaloom::varint_get_u32(&s[p], nullptr, &sz);
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const Bytes col(s.begin() + p, s.begin() + p + sizes[i]);
        EXPECT_EQ(col.at(0) & FLAG_NOSIZE, FLAG_NOSIZE);
        const uint32_t len = i < 4 ? 13 : 12;
        Bytes expect;
        for (uint32_t j = i; j < 100; j += 8) expect.push_back(in[j]);
        ASSERT_EQ(expect.size(), len);
        EXPECT_EQ(decode(col, len), expect);
        p += sizes[i];
    }
    EXPECT_EQ(p, s.size());
    EXPECT_EQ(decode(s), in);
}

TEST(Rans16Container, StripesBeyondTheInputAreEmptyColumns) {
    const Bytes in = markov_bytes(30, 9);
    const Bytes s = encode(in, striped(0x00, 40));
    // 8 a 28 28 ..., N = 40, 30 sizes of 2 bytes (0x30 + the byte), 10 of 1.
    ASSERT_EQ(s.size(), 3 + 40 + 30 * 2 + 10);
    for (int i = 0; i < 40; i++) EXPECT_EQ(s[3 + i], i < 30 ? 2 : 1);
    for (int i = 0; i < 10; i++) EXPECT_EQ(s[s.size() - 1 - i], 0x30);
    EXPECT_EQ(decode(s), in);
}

// Striped or not, the caller's capacity must reach the stored length and may
// exceed it (a striped stream once needed it exactly: 1001 for 1000 failed).
TEST(Rans16Container, StripedOutputNeedsAtLeastTheStoredLength) {
    const Bytes in = markov_bytes(500, 10);
    const Bytes st = encode(in, striped(0x01, 3));
    EXPECT_EQ(decode(st, 500), in);
    EXPECT_EQ(decode(st, 501), in);
    EXPECT_EQ(decode(st, 100000), in);
    EXPECT_FALSE(decode(st, 499));
    const Bytes st1000 = encode(markov_bytes(1000, 11), striped(0x00, 4));
    EXPECT_EQ(decode(st1000, 1001), markov_bytes(1000, 11));
    const Bytes plain = encode(in, 0x01);
    EXPECT_EQ(decode(plain, 501), in);
    EXPECT_FALSE(decode(plain, 499));
}

// A column cut by its last byte (its size lowered to match, the columns
// after it moved up) is refused: its decoder gets exactly its column, runs
// out of words there and does not read on into the next column.  Bytes after
// the last column change nothing.
TEST(Rans16Container, StripedColumnsAreDecodedAsExactlyTheirBytes) {
    using tessaloom::varint_get_u32;
    using tessaloom::varint_put_u32;
    using tessaloom::varint_size_u32;
    const Bytes in = markov_bytes(20000, 12);
    for (int flags : {striped(0x00, 4), striped(0x01, 4)}) {
        const Bytes st = encode(in, flags);
        uint32_t len = 0, size0 = 0;
        size_t pos = 1 + size_t(varint_get_u32(st.data() + 1, st.data() + st.size(), &len));
        const uint32_t n = st[pos++];
        ASSERT_EQ(n, 4u);
        const size_t size0_at = pos;
        const int k0 = varint_get_u32(st.data() + pos, st.data() + st.size(), &size0);
        pos += size_t(k0);
        for (uint32_t i = 1; i < n; i++) {
            uint32_t v = 0;
            pos += size_t(varint_get_u32(st.data() + pos, st.data() + st.size(), &v));
        }
        const size_t col0_end = pos + size0;  // the columns start at pos
        ASSERT_EQ(varint_size_u32(size0 - 1), k0);
        Bytes cut = st;
        cut.erase(cut.begin() + long(col0_end) - 1);
        varint_put_u32(cut.data() + size0_at, cut.data() + cut.size(), size0 - 1);
        EXPECT_FALSE(decode(cut)) << flags;
        Bytes longer = st;
        longer.push_back(0x5A);
        EXPECT_EQ(decode(longer), in) << flags;
    }
}

TEST(Rans16Container, TrailingBytesAreIgnored) {
    const Bytes in = runs_of(3000, 11, 5, 4);
    for (int flags : {0x00, 0x01, 0x20, 0xC5, 0xC1, striped(0xC1, 5), 0x80}) {
        SCOPED_TRACE(flags);
        Bytes s = encode(in, flags);
        const Bytes tail = random_bytes(37, uint32_t(flags));
        s.insert(s.end(), tail.begin(), tail.end());
        EXPECT_EQ(decode(s), in);
    }
    Bytes one = encode(Bytes(50, 7), FLAG_PACK);
    one.push_back(0x99);
    EXPECT_EQ(decode(one), Bytes(50, 7));
}

// The 32-way kernels at their edge sizes, reached through the run-length
// literals of inputs above 1000 bytes: k runs leave k literals.
TEST(Rans16Container, WideKernelsAtEdgeSizes) {
    for (int k : {31, 32, 33, 63, 64, 65}) {
        Bytes in;
        for (int i = 0; i < k; i++) in.insert(in.end(), 40, uint8_t(i * 37));
        for (int flags : {0x44, 0x45, 0xC5}) {
            SCOPED_TRACE(testing::Message() << k << " runs, flags " << std::hex << flags);
            const Bytes s = encode(in, flags);
            EXPECT_EQ(s.at(0) & (FLAG_WIDE32 | FLAG_RLE), FLAG_WIDE32 | FLAG_RLE);
            for (int mask : {0, 0xFFFF}) {
                rans16_set_cpu(mask);
                EXPECT_EQ(decode(s), in);
            }
        }
    }
}

TEST(Rans16Container, VersionText) {
    const char *v = codec_version();
    ASSERT_NE(v, nullptr);
    EXPECT_NE(std::strstr(v, "tessaloom"), nullptr);
}

}  // namespace
