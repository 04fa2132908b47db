// Order-1 tables: statistics, the precision choice, the written form, the
// compressed form and the reader's validation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/varint.h"
#include "rans16/freq_o1.h"
#include "rans16/kernels.h"
#include "harness/guarded.h"
#include "support/test_data.h"

using namespace tessaloom;
using harness::GuardedBuffer;
using Bytes = std::vector<uint8_t>;

namespace {

struct Table {
    int shift = 0;
    Bytes bytes;
};

Table write_o1(const Bytes &in, int states) {
    Table t;
    t.bytes.resize(FREQ_O1_TABLE_MAX);
    std::unique_ptr<SymbolCoder[]> coders(new SymbolCoder[256 * 256]);
    size_t len = 0;
    t.shift = freq_write_o1(in.data(), uint32_t(in.size()), states, t.bytes.data(), &len, coders.get());
    t.bytes.resize(len);
    return t;
}

// Reads a table from a guarded block of the table plus `tail` bytes.
size_t read_o1(const Bytes &table, size_t tail, O1Freqs *model) {
    Bytes block = table;
    block.resize(table.size() + tail, 0x55);
    GuardedBuffer g(block);
    return freq_read_o1(g.data(), g.size(), model);
}

TEST(FreqCountO1, PairTablesGiveThePlainCounts) {
    const Bytes in = testsupport::markov_bytes(600011, 1);
    std::unique_ptr<O1Counts> c(new O1Counts);
    freq_count_o1(in.data(), uint32_t(in.size()), 32, c.get());
    std::unique_ptr<O1Counts> want(new O1Counts{});
    want->F[0][in[0]]++;
    for (size_t i = 1; i < in.size(); i++) want->F[in[i - 1]][in[i]]++;
    const uint32_t W = uint32_t(in.size() / 32);
    for (uint32_t k = 1; k < 32; k++) want->F[0][in[k * W]]++;
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) want->T[a] += want->F[a][b];
        for (int b = 0; b < 256; b++) ASSERT_EQ(c->F[a][b], want->F[a][b]) << a << " " << b;
    }
    want->T[in.back()]++;
    for (int a = 0; a < 256; a++) EXPECT_EQ(c->T[a], want->T[a]) << a;
}

// "aabcd" with 4 states: streams start at 0, 1, 2, 3, so bytes a, b, c are
// counted once more in context 0; d ends the input and joins the alphabet.
// Context b has three zero members (0, a, b) before c: written 00 02.
TEST(FreqWriteO1, SmallTableByteForByte) {
    const Bytes in = {'a', 'a', 'b', 'c', 'd'};
    const Table t = write_o1(in, 4);
    EXPECT_EQ(t.shift, 10);
    const Bytes want = {0xA0,                                      // shift 10, plain body
                        0x00, 0x61, 0x62, 0x02, 0x00,              // alphabet {0, a, b, c, d}
                        0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00,  // context 0: 0 a2 b1 c1 0
                        0x00, 0x00, 0x01, 0x01, 0x00, 0x01,        // context a: 0 a1 b1 0 0
                        0x00, 0x02, 0x01, 0x00, 0x00,              // context b: 0 0 0 c1 0
                        0x00, 0x03, 0x01,                          // context c: 0 0 0 0 d1
                        0x01, 0x00, 0x03};                         // context d: empty row
    EXPECT_EQ(t.bytes, want);
}

// Both precisions occur, and the records the writer fills are those of the
// model the reader builds from the table.
TEST(FreqWriteO1, RecordsMatchTheModelReadBack) {
    const Bytes inputs[] = {testsupport::markov_bytes(20000, 2), testsupport::random_bytes(300000, 3),
                            testsupport::sparse_bytes(100000, 2, 4), testsupport::skewed_bytes(50000, 5)};
    bool seen10 = false, seen12 = false;
    for (const Bytes &in : inputs) {
        Table t;
        t.bytes.resize(FREQ_O1_TABLE_MAX);
        std::unique_ptr<SymbolCoder[]> coders(new SymbolCoder[256 * 256]());
        size_t len = 0;
        t.shift = freq_write_o1(in.data(), uint32_t(in.size()), 4, t.bytes.data(), &len, coders.get());
        t.bytes.resize(len);
        ASSERT_TRUE(t.shift == 10 || t.shift == 12);
        seen10 |= t.shift == 10;
        seen12 |= t.shift == 12;
        std::unique_ptr<O1Freqs> m(new O1Freqs);
        ASSERT_EQ(read_o1(t.bytes, 17, m.get()), len);
        EXPECT_EQ(int(m->shift), t.shift);
        for (int c = 0; c < 256; c++)
            for (int j = 0; j < 256; j++) {
                const FreqStart fs = m->fs[c][j];
                if (!fs.freq) continue;
                SymbolCoder want;
                symbol_coder_init(want, fs.start, fs.freq, uint32_t(t.shift));
                const SymbolCoder &got = coders[c * 256 + j];
                ASSERT_EQ(got.limit, want.limit);
                ASSERT_EQ(got.recip, want.recip);
                ASSERT_EQ(got.bias, want.bias);
                ASSERT_EQ(got.comp_freq, want.comp_freq);
                ASSERT_EQ(got.recip_shift, want.recip_shift);
            }
    }
    EXPECT_TRUE(seen10);
    EXPECT_TRUE(seen12);
}

// A table of exactly 1000 bytes stays as it is; a longer one is compressed
// only when that saves more than 6 bytes over K; compressed tables read back.
TEST(FreqWriteO1, CompressionThreshold) {
    auto table_of = [](size_t len, bool random) {
        Bytes t = random ? testsupport::random_bytes(len, uint32_t(len)) : Bytes(len, 0x01);
        t[0] = 0xC0;
        return t;
    };
    for (size_t len : {999u, 1000u}) {
        Bytes t = table_of(len, false);
        EXPECT_EQ(freq_o1_compress_body(t.data(), len), len);
        EXPECT_EQ(t, table_of(len, false));
    }
    Bytes t = table_of(1001, false);
    const size_t got = freq_o1_compress_body(t.data(), 1001);
    ASSERT_LT(got, 1001u - 6);
    EXPECT_EQ(t[0], 0xC1);
    Bytes r = table_of(1001, true);
    EXPECT_EQ(freq_o1_compress_body(r.data(), 1001), 1001u);  // K + 6 >= 1001
    EXPECT_EQ(r, table_of(1001, true));

    // A real table that is compressed reads back identically.
    const Bytes in = testsupport::random_bytes(200000, 9);
    const Table big = write_o1(in, 4);
    ASSERT_EQ(big.bytes[0] & 1, 1);
    std::unique_ptr<O1Freqs> m(new O1Freqs);
    EXPECT_EQ(read_o1(big.bytes, 17, m.get()), big.bytes.size());
    EXPECT_EQ(read_o1(big.bytes, 16, m.get()), big.bytes.size());  // the states alone
    EXPECT_EQ(read_o1(big.bytes, 15, m.get()), 0u);  // K must leave the 16 state bytes
}

// Hand-made bodies: what the reader accepts and what it rejects.
TEST(FreqReadO1, Validation) {
    struct Case {
        const char *what;
        Bytes table;
        bool valid;
    };
    const Case cases[] = {
        {"one context, one symbol", {0xA0, 0x00, 0x00, 0x01}, true},
        {"12-bit", {0xC0, 0x00, 0x00, 0x01}, true},
        {"precision 11", {0xB0, 0x00, 0x00, 0x01}, false},
        {"precision 0", {0x00, 0x00, 0x00, 0x01}, false},
        {"precision 15", {0xF0, 0x00, 0x00, 0x01}, false},
        {"two contexts", {0xA0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01}, true},
        {"row sum 3 never doubles to 1024", {0xA0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x02, 0x01, 0x01}, false},
        {"count above the total", {0xA0, 0x00, 0x00, 0x88, 0x01}, false},
        {"counts that wrap 32 bits", {0xA0, 0x00, 0x01, 0x00, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x01}, false},
        {"zero without its run byte", {0xA0, 0x00, 0x00, 0x00}, false},
        {"row that consumes nothing", {0xA0, 0x00, 0x00}, false},
        {"context left without slots", {0xA0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}, true},
        {"malformed alphabet", {0xA0, 0xFE, 0xFF, 0x05, 0x00, 0x01}, false},
        {"empty", {}, false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<O1Freqs> m(new O1Freqs);
        GuardedBuffer g(c.table);
        const size_t got = freq_read_o1(g.data(), g.size(), m.get());
        EXPECT_EQ(got != 0, c.valid) << c.what;
        if (got && std::string(c.what) == "context left without slots") {
            EXPECT_EQ(m->has_slots[0], 0);  // row 0: 0 for both members
            EXPECT_EQ(m->has_slots[1], 1);
            EXPECT_EQ(m->fs[0][1].freq, 0);
            EXPECT_EQ(m->fs[1][1].freq, 1024);
            EXPECT_EQ(m->fs[7][9].freq, 0);  // never listed, still defined
        }
    }
}

// The body length U of a compressed table is checked before its buffer is
// allocated: a claim beyond the largest valid body fails at once.  A claim
// within it is decoded, and only the true length U passes: at any other
// length the kernel's final states are not where its encoder started them.
TEST(FreqReadO1, CompressedBodyLengthIsBounded) {
    const Bytes in = testsupport::random_bytes(200000, 10);
    const Table big = write_o1(in, 4);
    ASSERT_EQ(big.bytes[0] & 1, 1);
    uint32_t U, K;
    const uint8_t *p = big.bytes.data() + 1;
    p += varint_get_u32(p, nullptr, &U);
    const size_t k_at = size_t(p - big.bytes.data());
    p += varint_get_u32(p, nullptr, &K);
    const Bytes rest(p, big.bytes.data() + big.bytes.size());
    for (uint32_t claim : {uint32_t(FREQ_O1_BODY_MAX + 1), 0xFFFFFFFFu, uint32_t(FREQ_O1_BODY_MAX), U}) {
        Bytes t = {big.bytes[0]};
        t.resize(6);
        t.resize(1 + varint_put_u32(t.data() + 1, nullptr, claim));
        t.insert(t.end(), big.bytes.begin() + long(k_at), big.bytes.begin() + long(k_at) + varint_size_u32(K));
        t.insert(t.end(), rest.begin(), rest.end());
        std::unique_ptr<O1Freqs> m(new O1Freqs);
        EXPECT_EQ(read_o1(t, 17, m.get()) != 0, claim == U) << claim;
    }
}

}  // namespace
