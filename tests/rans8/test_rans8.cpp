// 4x8 codec: stream layout, tables, normalisation and round trips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "rans8/normalise8.h"
#include "rans8/table8.h"
#include "support/codec_table.h"
#include "harness/guarded.h"
#include "support/owned_bytes.h"
#include "support/stream_bytes.h"
#include "support/test_data.h"
#include "tessaloom/rans8.h"

using harness::GuardedBuffer;
using testsupport::owned_bytes;
using testsupport::u32_at;
using testsupport::random_bytes;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compress(const Bytes &in, int order) {
    auto s = owned_bytes([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); });
    EXPECT_TRUE(s.has_value());
    return s.value_or(Bytes{});
}

// Decodes from a buffer that ends against a guard page.
bool decompress(const Bytes &stream, Bytes *out) {
    GuardedBuffer g(stream);
    auto back = owned_bytes([&](uint32_t *n) { return rans8_uncompress(g.data(), uint32_t(g.size()), n); },
                            0xDEADBEEF);
    if (back) *out = *back;
    return back.has_value();
}

// The codec table's round trip (header fields, a guarded decode).
void expect_round_trip(const Bytes &in, int order) { testsupport::codec("rans8").round_trip(in, order); }

// Reads an order-0 table at *pos with the shared reader; returns the
// frequencies by symbol.
std::vector<int> read_table(const Bytes &s, size_t *pos) {
    std::vector<int> F(256, -1);
    tessaloom::Table8Cursor cur = {s.data() + *pos, s.data() + s.size()};
    tessaloom::Table8List list;
    for (;;) {
        const int v = tessaloom::table8_next(&cur, &list);
        if (v < 0) {
            EXPECT_EQ(v, tessaloom::TABLE8_END);
            break;
        }
        F[v] = tessaloom::table8_get_freq(&cur);
    }
    *pos = size_t(cur.p - s.data());
    return F;
}

}  // namespace

// 1 to 3 bytes use only the tail; the untouched states stay at 0x800000.
TEST(Rans8Stream, TinyInputsFlushUntouchedStates) {
    for (int order : {0, 1}) {
        for (size_t n = 1; n <= 3; n++) {
            SCOPED_TRACE(testing::Message() << "order " << order << " n " << n);
            const Bytes in(n, 'x');
            const Bytes s = compress(in, order);
            ASSERT_EQ(s[0], 0) << "short inputs are always order 0";
            // Table: 'x' 8F FF 00, then four states.
            const Bytes table = {'x', 0x8F, 0xFF, 0x00};
            ASSERT_EQ(Bytes(s.begin() + 9, s.begin() + 13), table);
            for (size_t k = n; k < 4; k++) {
                EXPECT_EQ(Bytes(s.begin() + 13 + 4 * k, s.begin() + 17 + 4 * k),
                          Bytes({0x00, 0x00, 0x80, 0x00}));
            }
            expect_round_trip(in, order);
        }
    }
}

// An empty input gets a well-formed stream that decodes to nothing.
TEST(Rans8Stream, EmptyInputDecodesToNothing) {
    for (int order : {0, 1}) {
        const auto made = owned_bytes([&](uint32_t *n) { return rans8_compress(nullptr, 0, n, order); });
        ASSERT_TRUE(made.has_value());
        const Bytes &s = *made;
        const Bytes expect = {0,    20,   0,    0,    0,    0,    0,    0,    0,    0,
                              0x8F, 0xFF, 0,    0,    0,    0x80, 0,    0,    0,    0x80,
                              0,    0,    0,    0x80, 0,    0,    0,    0x80, 0};
        EXPECT_EQ(s, expect);
        Bytes back = {1};
        ASSERT_TRUE(decompress(s, &back));
        EXPECT_TRUE(back.empty());
    }
}

TEST(Rans8Stream, OneRepeatedByteHasOneFullEntry) {
    const Bytes in(1000, 0x41);
    const Bytes s0 = compress(in, 0);
    EXPECT_EQ(Bytes(s0.begin() + 9, s0.begin() + 13), Bytes({0x41, 0x8F, 0xFF, 0x00}));
    // Order 1: context 0 (the share starts) and context 0x41, each a single
    // symbol at 4095, then the list terminator.
    const Bytes s1 = compress(in, 1);
    const Bytes table1 = {0x00, 0x41, 0x8F, 0xFF, 0x00, 0x41, 0x41, 0x8F, 0xFF, 0x00, 0x00};
    EXPECT_EQ(Bytes(s1.begin() + 9, s1.begin() + 20), table1);
    expect_round_trip(in, 0);
    expect_round_trip(in, 1);
}

// All 256 values: symbol 0, then symbol 1 with run byte 254, then only
// frequencies.
TEST(Rans8Stream, AllValuesUseOneRun) {
    Bytes in;
    for (int r = 0; r < 4; r++)
        for (int v = 0; v < 256; v++) in.push_back(uint8_t(v));
    const Bytes s = compress(in, 0);
    // Equal counts: 16 slots each, value 0 (M) gives one up: 15 = 0x0F.
    size_t pos = 9;
    EXPECT_EQ(Bytes(s.begin() + 9, s.begin() + 14), Bytes({0x00, 0x0F, 0x01, 254, 0x10}));
    const std::vector<int> F = read_table(s, &pos);
    int total = 0;
    for (int v = 0; v < 256; v++) {
        ASSERT_GE(F[v], 1) << v;
        total += F[v];
    }
    EXPECT_EQ(total, 4095);
    EXPECT_EQ(pos, 9 + 2 + 2 + 254 + 1 + 1u);  // 0 f, 1 run f, 254 f, terminator
    expect_round_trip(in, 0);
    expect_round_trip(in, 1);
}

// Order 1 with 4 to 7 bytes: R0..R2 code one byte each in context 0, R3 its
// share; context 0 is listed first.
TEST(Rans8Stream, Order1SmallestInputs) {
    for (size_t n = 4; n <= 7; n++) {
        SCOPED_TRACE(n);
        const Bytes in = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
        const Bytes part(in.begin(), in.begin() + n);
        const Bytes s = compress(part, 1);
        ASSERT_EQ(s[0], 1);
        EXPECT_EQ(s[9], 0x00) << "context 0 comes first";
        size_t pos = 10;
        const std::vector<int> ctx0 = read_table(s, &pos);
        // Context 0 holds the four share starts: A, B, C, D (q = 1).
        for (int v = 0; v < 256; v++) EXPECT_EQ(ctx0[v] > 0, v >= 'A' && v <= 'D') << v;
        expect_round_trip(part, 1);
    }
}

// The input's last byte gets a context of its own even when it occurs
// nowhere else: the single symbol 0 at 4095.
TEST(Rans8Stream, LastByteContextIsListed) {
    Bytes in(100, 'a');
    in.push_back('z');
    const Bytes s = compress(in, 1);
    size_t pos = 9;
    tessaloom::Table8Cursor cur = {s.data() + pos, s.data() + s.size()};
    tessaloom::Table8List contexts;
    std::vector<int> listed;
    std::vector<std::vector<int>> rows;
    for (;;) {
        const int c = tessaloom::table8_next(&cur, &contexts);
        if (c < 0) break;
        listed.push_back(c);
        pos = size_t(cur.p - s.data());
        rows.push_back(read_table(s, &pos));
        cur.p = s.data() + pos;
    }
    ASSERT_EQ(listed, std::vector<int>({0, 'a', 'z'}));
    EXPECT_EQ(rows[2][0], 4095);
    for (int v = 1; v < 256; v++) EXPECT_EQ(rows[2][v], -1);
    expect_round_trip(in, 1);
}

// Normalisation fixtures at the edge of the retry rules: 228 or 229 symbols
// counted once and 19 symbols counted b times (the first of them is M).
// Order 0 retries when the excess over 4095 is more than half of M; order 1
// measures the excess from 4094, so the middle row retries only there.
TEST(Rans8Normalise, RetryRulesDifferBetweenOrders) {
    struct Case {
        int ones, b, order;
        uint32_t m_freq, other_freq;
    };
    const Case cases[] = {
        {228, 380, 0, 105, 209},  // excess 104 = 209 / 2: taken from M
        {229, 382, 0, 194, 204},  // excess 105 > 209 / 2: shrink by 0.98
        {228, 382, 0, 105, 209},
        {228, 382, 1, 195, 204},  // 4199 - 4094 = 105 > 104: shrink
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ones << " ones, b " << c.b << ", order " << c.order);
        uint32_t F[256] = {};
        uint32_t n = 0;
        for (int s = 0; s < c.ones; s++) F[s] = 1, n += 1;
        for (int s = c.ones; s < c.ones + 19; s++) F[s] = uint32_t(c.b), n += uint32_t(c.b);
        if (c.order == 0)
            tessaloom::rans8_normalise_o0(F, n);
        else
            tessaloom::rans8_normalise_o1(F, n);
        uint32_t total = 0;
        for (uint32_t f : F) total += f;
        EXPECT_EQ(total, 4095u);
        EXPECT_EQ(F[0], 1u);
        EXPECT_EQ(F[c.ones], c.m_freq);
        EXPECT_EQ(F[c.ones + 1], c.other_freq);
    }
}

TEST(Rans8Normalise, EmptyRowsGiveSymbolZeroEverything) {
    uint32_t F[256] = {};
    tessaloom::rans8_normalise_o0(F, 0);
    EXPECT_EQ(F[0], 4095u);
    uint32_t G[256] = {};
    tessaloom::rans8_normalise_o1(G, 1);  // the last byte's context without counts
    EXPECT_EQ(G[0], 4095u);
}

// The round trips over generated buffers and the corpus are the codec
// table's (common/test_round_trips.cpp, support/codecs/rans8.cpp).

// Inputs the decoder would refuse are refused by the encoder, before it
// reads them.
TEST(Rans8Stream, EncoderRefusesInputsTooLongToDecode) {
    uint8_t byte = 0;
    uint32_t n = 0;
    EXPECT_EQ(rans8_compress(&byte, 0x7FFFFFFFu, &n, 0), nullptr);
    EXPECT_EQ(rans8_compress(&byte, 0x7FFFFFFFu, &n, 1), nullptr);
}
