#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "harness/guarded.h"
#include "transforms/rle.h"

using tessaloom::rle_count;
using tessaloom::rle_decode;
using tessaloom::rle_encode;
using Bytes = std::vector<uint8_t>;

namespace {

struct Split {
    Bytes syms, lit, runs;
};

// Encodes with the given symbols, or lets the encoder choose them when
// `syms` is empty.
Split encode(const Bytes &in, const Bytes &syms = {}) {
    Split s;
    Bytes runs(in.size() + 1);
    uint8_t symbuf[256] = {};
    std::copy(syms.begin(), syms.end(), symbuf);
    int nsyms = int(syms.size());
    uint64_t runs_len = 0, lit_len = 0;
    uint8_t *lit = rle_encode(in.data(), in.size(), runs.data(), &runs_len, symbuf, &nsyms,
                              nullptr, &lit_len);
    EXPECT_NE(lit, nullptr);
    s.syms.assign(symbuf, symbuf + nsyms);
    s.lit.assign(lit, lit + lit_len);
    s.runs.assign(runs.begin(), runs.begin() + runs_len);
    std::free(lit);
    return s;
}

// Decodes with the literals and run bytes against guard pages; returns
// false when the decoder fails.
bool decode(const Split &s, uint64_t cap, Bytes *out) {
    harness::GuardedBuffer lit(s.lit), runs(s.runs);
    out->assign(cap + 1, 0xEE);  // one spare byte so that data() is never null
    uint64_t size = cap;
    if (!rle_decode(lit.data(), lit.size(), runs.data(), runs.size(), s.syms.data(),
                    int(s.syms.size()), out->data(), &size))
        return false;
    out->resize(size);
    return true;
}

TEST(Rle, ChoosesSymbolsWhoseRunsAverageMoreThanTwo) {
    const Split s = encode({0x61, 0x61, 0x61, 0x61, 0x62, 0x63, 0x63});
    EXPECT_EQ(s.syms, (Bytes{0x61}));
    EXPECT_EQ(s.lit, (Bytes{0x61, 0x62, 0x63, 0x63}));
    EXPECT_EQ(s.runs, (Bytes{0x03}));
}

TEST(Rle, RunBytesAreVarintsOfLengthMinusOne) {
    Bytes in(200, 0x41);
    in.push_back(0x42);
    in.push_back(0x41);  // a run symbol occurring alone
    const Split s = encode(in, {0x41});
    EXPECT_EQ(s.lit, (Bytes{0x41, 0x42, 0x41}));
    EXPECT_EQ(s.runs, (Bytes{0x81, 0x47, 0x00}));
}

TEST(Rle, NoRepeatsChooseNoSymbols) {
    const Bytes in = {1, 2, 3, 1, 2, 3, 4};
    const Split s = encode(in);
    EXPECT_TRUE(s.syms.empty());
    EXPECT_EQ(s.lit, in);
    EXPECT_TRUE(s.runs.empty());
}

TEST(Rle, DecoderFillsRunsAndToleratesMissingRunBytes) {
    Bytes out;
    ASSERT_TRUE(decode({{0x61}, {0x61, 0x62}, {}}, 10, &out));
    EXPECT_EQ(out, (Bytes{0x61, 0x62}));
    ASSERT_TRUE(decode({{0x61}, {0x61, 0x62, 0x61}, {0x02, 0x00, 0x05}}, 10, &out));
    EXPECT_EQ(out, (Bytes{0x61, 0x61, 0x61, 0x62, 0x61}));  // surplus run byte ignored
}

TEST(Rle, DecoderRefusesToPassItsCapacity) {
    const Split s = encode({0x61, 0x61, 0x61, 0x61, 0x62, 0x63, 0x63});
    Bytes out;
    EXPECT_FALSE(decode(s, 6, &out));
    ASSERT_TRUE(decode(s, 7, &out));
    EXPECT_EQ(out.size(), 7u);
    EXPECT_FALSE(decode({{}, {1, 2, 3}, {}}, 2, &out));  // plain literals count too
    // A hostile run length near 2^32 must not wrap the capacity test.
    EXPECT_FALSE(decode({{0x61}, {0x61}, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}, 100, &out));
}

// Random and structured data round-trip with chosen and with given symbols.
TEST(Rle, RoundTrips) {
    std::mt19937 rng(3);
    std::vector<Bytes> inputs = {{}, {5}, Bytes(100000, 0), Bytes(300, 0xFF)};
    for (int avg_run : {1, 2, 3, 10, 1000}) {
        Bytes in;
        while (in.size() < 50000) {
            const uint8_t v = uint8_t(rng() % 6);
            in.insert(in.end(), 1 + rng() % (2 * avg_run), v);
        }
        inputs.push_back(in);
    }
    // Runs of every length around the encoder's 8-byte steps and the
    // decoder's 16-byte fills, and around the one-byte varint limit.
    Bytes lengths;
    for (int len = 1; len <= 140; len++) {
        lengths.insert(lengths.end(), size_t(len), uint8_t(len % 4));
        lengths.insert(lengths.end(), size_t(1 + len % 3), uint8_t(4 + len % 2));
    }
    inputs.push_back(lengths);
    for (const Bytes &in : inputs) {
        SCOPED_TRACE(in.size());
        for (const Bytes &syms :
             {Bytes{}, Bytes{0}, Bytes{0, 1, 2, 3}, Bytes{0, 1, 2, 3, 4, 5, 0xFF}}) {
            const Split s = encode(in, syms);
            Bytes out;
            ASSERT_TRUE(decode(s, in.size(), &out));
            EXPECT_EQ(out, in);
            EXPECT_LE(s.runs.size(), in.size());
        }
    }
}

// The plain definition of the streams, one byte at a time.
Split definition(const Bytes &in, const Bytes &syms) {
    Split d;
    d.syms = syms;
    for (size_t i = 0; i < in.size();) {
        const uint8_t c = in[i];
        d.lit.push_back(c);
        size_t j = i + 1;
        if (std::find(syms.begin(), syms.end(), c) != syms.end()) {
            while (j < in.size() && in[j] == c) j++;
            uint32_t r = uint32_t(j - i - 1);
            Bytes v;  // varint: 7-bit groups, most significant first
            do {
                v.insert(v.begin(), uint8_t((r & 0x7F) | (v.empty() ? 0 : 0x80)));
                r >>= 7;
            } while (r);
            d.runs.insert(d.runs.end(), v.begin(), v.end());
        }
        i = j;
    }
    return d;
}

// The streams are fixed: whatever the encoder's inner loops, its literals
// and run bytes are those of the plain definition, one byte at a time.
TEST(Rle, EncoderMatchesTheDefinition) {
    std::mt19937 rng(11);
    for (int avg_run : {2, 6, 40, 300}) {
        Bytes in;
        while (in.size() < 20000) {
            const uint8_t v = uint8_t(rng() % 7);
            in.insert(in.end(), 1 + rng() % (2 * avg_run), v);
        }
        for (const Bytes &syms : {Bytes{3}, Bytes{0, 2, 4, 6}, Bytes{0, 1, 2, 3, 4}}) {
            SCOPED_TRACE(avg_run);
            const Split want = definition(in, syms);
            const Split s = encode(in, syms);
            EXPECT_EQ(s.lit, want.lit);
            EXPECT_EQ(s.runs, want.runs);
        }
    }
}

// The encoder works on 64-byte windows of masks while 128 bytes remain, a
// run left open at a window's end carried into the next: runs of every
// length from 1 to 200 starting at every offset of a window (so they end
// at, before and after window ends, span whole windows and pass the
// one-byte varint limit), a run that is open when the windows stop, runs
// from the first byte and up to the last, and every length around the 128
// bytes the windows need.
TEST(Rle, EncoderMatchesTheDefinitionAcrossWindows) {
    std::vector<Bytes> inputs;
    for (size_t offset = 0; offset < 64; offset++) {
        Bytes in;
        for (size_t len = 1; len <= 200; len += (len < 70 ? 1 : 13)) {
            in.insert(in.end(), offset, 9);  // no run symbol
            in.insert(in.end(), len, uint8_t(len % 3));
            in.push_back(uint8_t(len % 3 + 1));  // a run symbol after a different one
        }
        inputs.push_back(in);
    }
    for (size_t n = 120; n <= 260; n++) {
        Bytes in(n, 1);  // one run of the whole input
        inputs.push_back(in);
        for (size_t k = 0; k < n; k += 5) in[k] = uint8_t(k % 7);  // runs up to the last byte
        inputs.push_back(in);
    }
    Bytes open_at_stop(1000, 2);  // open from byte 700 to the end
    for (size_t k = 0; k < 700; k += 3) open_at_stop[k] = 5;
    inputs.push_back(open_at_stop);
    std::mt19937 rng(12);
    Bytes noisy(5000);
    for (uint8_t &b : noisy) b = uint8_t(rng() % 4 == 0 ? rng() % 8 : 1);
    inputs.push_back(noisy);
    for (const Bytes &in : inputs) {
        for (const Bytes &syms : {Bytes{1}, Bytes{0, 1, 2}, Bytes{0, 1, 2, 3}, Bytes{5, 9}}) {
            const Split want = definition(in, syms);
            const Split s = encode(in, syms);
            ASSERT_EQ(s.lit, want.lit) << in.size() << " " << syms.size();
            ASSERT_EQ(s.runs, want.runs) << in.size() << " " << syms.size();
        }
    }
}

// The run statistics, whatever the counting loop's width, are those of the
// definition: every length from 0 to 70 (both sides of the 16-byte steps),
// and long inputs with runs of several average lengths.
TEST(Rle, CountsMatchTheDefinition) {
    std::mt19937 rng(5);
    std::vector<Bytes> inputs;
    for (size_t len = 0; len <= 70; len++) {
        Bytes in(len);
        for (auto &b : in) b = uint8_t(rng() % 3);
        inputs.push_back(in);
    }
    for (int avg_run : {1, 4, 17, 200}) {
        Bytes in;
        while (in.size() < 30000) in.insert(in.end(), 1 + rng() % (2 * avg_run), uint8_t(rng() % 256));
        inputs.push_back(in);
    }
    for (const Bytes &in : inputs) {
        SCOPED_TRACE(in.size());
        uint64_t want[512] = {};
        for (size_t i = 0; i < in.size(); i++) want[in[i] + (i > 0 && in[i] == in[i - 1] ? 256 : 0)]++;
        uint64_t got[512];
        std::fill(got, got + 512, 0xABCDu);
        rle_count(in.data(), in.size(), got);
        EXPECT_TRUE(std::equal(want, want + 512, got));
    }
}

}  // namespace
