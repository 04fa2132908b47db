// Order-0 frequency tables: counting, normalisation, alphabet and table
// coding, and the encoder's symbol records.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "rans16/freq.h"
#include "rans16/rans_step.h"
#include "harness/guarded.h"
#include "support/test_data.h"

using namespace tessaloom;
using harness::GuardedBuffer;

namespace {

using Bytes = std::vector<uint8_t>;

uint64_t sum(const uint32_t F[256]) { return std::accumulate(F, F + 256, uint64_t(0)); }

TEST(FreqCount, EveryRouteGivesThePlainCounts) {
    // Pair counting starts above 500000 bytes; sizes around it and odd tails
    // (not multiples of 16) exercise the fold and the leftover bytes.
    const std::vector<Bytes> inputs = {
        testsupport::random_bytes(500001, 1), testsupport::run_bytes(600013, 2),
        Bytes(700007, 0xFF),                  testsupport::skewed_bytes(500000, 3),
        testsupport::random_bytes(37, 4),     Bytes(),
    };
    for (const Bytes &in : inputs) {
        SCOPED_TRACE(in.size());
        uint32_t want[256], got[256];
        freq_count_o0_plain(in.data(), uint32_t(in.size()), want);
        for (int tables : {4, 8})
            for (bool pairs : {false, true}) {
                std::fill(got, got + 256, 0xDEAD);
                freq_count_o0(in.data(), uint32_t(in.size()), got, tables, pairs);
                EXPECT_TRUE(std::equal(want, want + 256, got)) << tables << " " << pairs;
            }
    }
}

TEST(FreqNormalise, SumsExactlyAndKeepsTheSupport) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 3000; trial++) {
        uint32_t F[256] = {0};
        const int symbols = 1 + int(rng() % 256);
        const int shape = trial % 3;
        for (int s = 0; s < symbols; s++) {
            const uint32_t v = shape == 0 ? 1 + rng() % 1000 : shape == 1 ? 1 : 1 + (rng() % 4 ? 0 : rng() % 100000);
            F[rng() % 256] += v;
        }
        const uint32_t total = 1u << (8 + rng() % 5);  // 256 .. 4096, never below the symbol count
        uint32_t G[256];
        std::copy(F, F + 256, G);
        ASSERT_TRUE(freq_normalise(G, uint32_t(sum(F)), total));
        EXPECT_EQ(sum(G), total);
        for (int j = 0; j < 256; j++) EXPECT_EQ(F[j] != 0, G[j] != 0) << j;
    }
}

TEST(FreqNormalise, PowerOfTwoRescaleIsExactAndEmptyRowGoesToSymbolZero) {
    uint32_t F[256] = {0};
    F[3] = 5;
    F[200] = 3;
    ASSERT_TRUE(freq_normalise(F, 8, 4096));
    EXPECT_EQ(F[3], 2560u);
    EXPECT_EQ(F[200], 1536u);
    uint32_t Z[256] = {0};
    ASSERT_TRUE(freq_normalise(Z, 1, 64));
    EXPECT_EQ(Z[0], 64u);
    EXPECT_EQ(sum(Z), 64u);
}

TEST(FreqAlphabet, StretchesAndSingles) {
    struct Case {
        std::vector<int> members;
        Bytes bytes;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 7}, {0x00, 0x01, 0x02, 0x07, 0x00}},
        {{0x41}, {0x41, 0x00}},
        {{1, 2}, {0x01, 0x02, 0x00, 0x00}},
        {{0}, {0x00, 0x00}},
        {{5, 7, 9}, {0x05, 0x07, 0x09, 0x00}},
        {{254, 255}, {0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        uint32_t A[256] = {0};
        for (int m : c.members) A[m] = 1;
        uint8_t buf[300];
        const size_t len = freq_write_alphabet(buf, A);
        EXPECT_EQ(Bytes(buf, buf + len), c.bytes);
        GuardedBuffer g(c.bytes);
        uint8_t present[256] = {0};
        EXPECT_EQ(freq_read_alphabet(g.data(), g.data() + g.size(), present), c.bytes.size());
        for (int j = 0; j < 256; j++) EXPECT_EQ(present[j] != 0, A[j] != 0) << j;
    }
    uint32_t all[256];
    std::fill(all, all + 256, 1);
    uint8_t buf[300];
    EXPECT_EQ(Bytes(buf, buf + freq_write_alphabet(buf, all)), (Bytes{0x00, 0x01, 0xFE, 0x00}));
}

TEST(FreqAlphabet, WorstCaseFitsItsBound) {
    uint32_t A[256] = {0};
    for (int j = 0; j < 256; j++) A[j] = j % 3 != 2;  // 85 stretches of two, then 255
    uint8_t buf[300];
    EXPECT_EQ(freq_write_alphabet(buf, A), 257u);
}

TEST(FreqAlphabet, MalformedAndTruncatedListsAreRejected) {
    const Bytes bad[] = {
        {0xFE, 0xFF, 0x05},        // a run that would pass 255
        {0xFE, 0xFF, 0x05, 0x00},  // the same, terminated
        {0x05, 0x06},              // run count missing
        {0x05, 0x09},              // terminator missing
        {},
    };
    for (const Bytes &b : bad) {
        GuardedBuffer g(b);
        uint8_t present[256] = {0};
        EXPECT_EQ(freq_read_alphabet(g.data(), g.data() + g.size(), present), 0u);
    }
}

TEST(FreqO0, FiveBytesOfOneValue) {
    const Bytes in(5, 0x41);
    uint32_t F[256];
    freq_count_o0_plain(in.data(), 5, F);
    uint8_t buf[FREQ_O0_TABLE_MAX];
    const size_t len = freq_write_o0(buf, F, 5);
    EXPECT_EQ(Bytes(buf, buf + len), (Bytes{0x41, 0x00, 0x08}));
    EXPECT_EQ(F[0x41], 4096u);
}

// Written tables read back to the same 4096-scaled model, for inputs whose
// first normalisation goes to every power of two up to 4096.
TEST(FreqO0, WriteThenReadGivesTheCoderFrequencies) {
    for (size_t n : {1u, 2u, 3u, 100u, 1000u, 4096u, 5000u, 70000u}) {
        for (uint32_t seed = 0; seed < 3; seed++) {
            const Bytes in = seed == 0 ? testsupport::random_bytes(n, 11) : testsupport::skewed_bytes(n, seed);
            uint32_t F[256];
            freq_count_o0_plain(in.data(), uint32_t(n), F);
            Bytes table(FREQ_O0_TABLE_MAX);
            table.resize(freq_write_o0(table.data(), F, uint32_t(n)));
            ASSERT_FALSE(table.empty());
            EXPECT_EQ(sum(F), 4096u);
            GuardedBuffer g(table);
            O0Freqs model;
            ASSERT_EQ(freq_read_o0(g.data(), g.data() + g.size(), &model), table.size());
            uint32_t start = 0;
            for (int j = 0; j < 256; j++) {
                EXPECT_EQ(model.freq[j], F[j]);
                if (F[j]) {
                    EXPECT_EQ(model.start[j], start);
                }
                start += F[j];
            }
        }
    }
}

TEST(FreqO0, TotalsMustDoubleToExactly4096) {
    struct Case {
        Bytes table;
        bool valid;
    };
    const Case cases[] = {
        {{0x01, 0x02, 0x00, 0x00, 0x8B, 0x38, 0x8C, 0x00}, false},  // 1464 + 1536 = 3000
        {{0x01, 0x02, 0x00, 0x00, 0x88, 0x00, 0x88, 0x00}, true},   // 1024 + 1024 = 2048
        {{0x01, 0x00, 0xA0, 0x00}, true},                           // 4096
        {{0x01, 0x00, 0xA0, 0x01}, false},                          // 4097
        {{0x01, 0x02, 0x00, 0x00, 0x00, 0x00}, false},              // nothing
        {{0x01, 0x02, 0x00, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, false},  // 2^32 - 1 + 1
        {{0x01, 0x02, 0x00, 0x00, 0xA0, 0x00, 0xA0, 0x00}, false},  // 4096 + 4096
    };
    for (const Case &c : cases) {
        GuardedBuffer g(c.table);
        O0Freqs model;
        const size_t used = freq_read_o0(g.data(), g.data() + g.size(), &model);
        EXPECT_EQ(used != 0, c.valid) << testing::PrintToString(c.table);
        if (used && c.table.size() == 8 && c.table[4] == 0x88) {
            EXPECT_EQ(model.freq[1], 2048u);
            EXPECT_EQ(model.start[2], 2048u);
        }
    }
}

// A count that would start at the read limit reads as 0: the table is then
// judged on the counts before it.
TEST(FreqO0, CountsStopAtTheReadLimit) {
    const Bytes t = {0x01, 0x02, 0x00, 0x00, 0xA0, 0x00, 0x99};
    GuardedBuffer g(t);
    O0Freqs model;
    EXPECT_EQ(freq_read_o0(g.data(), g.data() + 6, &model), 6u);  // 4096 then 0
    EXPECT_EQ(model.freq[1], 4096u);
    EXPECT_EQ(model.freq[2], 0u);
    // With the limit one byte earlier, 0xA0 alone reads as 32, which doubles
    // to 4096: the unterminated count is accepted as it stands.
    EXPECT_EQ(freq_read_o0(g.data(), g.data() + 5, &model), 5u);
    EXPECT_EQ(model.freq[1], 4096u);
}

// Record values, and the reciprocal step against a true division for every
// frequency at both precisions and states across the whole range.
TEST(SymbolCoderRecord, ValuesAndExactness) {
    SymbolCoder s;
    symbol_coder_init(s, 10, 3, 12);
    EXPECT_EQ(s.recip, 0xAAAAAAABu);
    EXPECT_EQ(s.recip_shift, 33);
    EXPECT_EQ(s.limit, 3u << 19);
    EXPECT_EQ(s.comp_freq, 4093);
    EXPECT_EQ(s.bias, 10u);
    symbol_coder_init(s, 0, 4096, 12);
    EXPECT_EQ(s.recip, 0x80000000u);
    EXPECT_EQ(s.recip_shift, 43);
    EXPECT_EQ(s.comp_freq, 0);
    symbol_coder_init(s, 77, 1, 12);
    EXPECT_EQ(s.recip, 0xFFFFFFFFu);
    EXPECT_EQ(s.recip_shift, 32);
    EXPECT_EQ(s.bias, 77u + 4095u);

    std::mt19937 rng(5);
    for (uint32_t shift : {10u, 12u}) {
        const uint32_t total = 1u << shift;
        for (uint32_t f = 1; f <= total; f++) {
            const uint32_t c = rng() % (total - f + 1);
            symbol_coder_init(s, c, f, shift);
            // After renormalisation the step sees some x below limit.
            const uint32_t lo = 1, hi = s.limit - 1;
            for (int k = 0; k < 40; k++) {
                uint32_t x = k < 4 ? (k < 2 ? lo + k : hi - (k - 2)) : lo + rng() % (hi - lo + 1);
                const uint32_t want = (x / f) * total + x % f + c;
                uint8_t buf[4];
                uint8_t *p = buf + 4;
                uint32_t y = x;
                rans_enc_put(y, p, s);
                ASSERT_EQ(y, want) << f << " " << x << " " << shift;
                ASSERT_EQ(p, buf + 4);
            }
        }
    }
}

}  // namespace
