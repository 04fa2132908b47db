// The vector kernels of codec/rans16/x86 beside their scalar definition.
//
// The lane permutation tables first, checked against what the
// renormalisation needs from them: applying a row must move exactly the
// words of the emitting lanes, in lane order, and nothing else.
//
// Then hostile 32-way blocks: the SSE4.1 and AVX2 decoders accept and reject
// exactly the blocks the scalar 32-way decoder accepts and rejects, and
// never read or write a byte outside their buffers (inputs and outputs sit
// against guard pages; the sanitizer build checks the rest).  What an
// accepted damaged block decodes to is not fixed, so only acceptance is
// compared.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rans16/kernels.h"
#include "rans16/x86/lane_tables.h"
#include "support/rans16_simd.h"
#include "support/test_data.h"

namespace {

using namespace tessaloom::x86;

// Encoder: permuting lanes by the compaction row of m must leave, in the top
// popcount(m) positions, the set lanes of m in increasing order; so a store
// ending at the word pointer keeps exactly the emitting lanes' words.
TEST(Rans16SimdTables, CompactionPutsEmittingLanesOnTopInOrder) {
    for (uint32_t m = 0; m < 256; m++) {
        const LaneRow8 &row = kCompaction[m];
        const int k = lane_popcount(m);
        std::vector<uint32_t> want, got;
        for (uint32_t i = 0; i < 8; i++)
            if (m >> i & 1) want.push_back(i);
        for (int i = 8 - k; i < 8; i++) got.push_back(row[i]);
        EXPECT_EQ(got, want) << "mask " << m;
        for (int i = 0; i < 8 - k; i++) EXPECT_EQ(row[i], kLaneFiller) << "mask " << m;
    }
    // Mask 0 moves the pointer by nothing and keeps no lane; 0xFF keeps all
    // eight in order (16 bytes).
    EXPECT_EQ(lane_popcount(0), 0);
    EXPECT_EQ(lane_popcount(0xFF), 8);
    EXPECT_EQ(kCompaction[0xFF], (LaneRow8{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kCompaction[0x81], (LaneRow8{9, 9, 9, 9, 9, 9, 0, 7}));
}

// Decoder: lane i of mask m receives word popcount(m below i); the rows of
// all masks together read each word at most once and only words 0..k-1.
TEST(Rans16SimdTables, ExpansionHandsOutConsecutiveWords) {
    for (uint32_t m = 0; m < 256; m++) {
        const LaneRow8 &row = kExpansion[m];
        uint32_t next = 0;
        for (uint32_t i = 0; i < 8; i++) {
            if (m >> i & 1)
                EXPECT_EQ(row[i], next++) << "mask " << m << " lane " << i;
            else
                EXPECT_EQ(row[i], kLaneFiller) << "mask " << m << " lane " << i;
        }
        EXPECT_EQ(int(next), lane_popcount(m));
    }
    EXPECT_EQ(kExpansion[0xFF], (LaneRow8{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kExpansion[0xA0], (LaneRow8{9, 9, 9, 9, 9, 0, 9, 1}));
}

// The encoder's compaction and the decoder's expansion are inverse on the
// set lanes: the word the encoder stores for lane i is the one handed back
// to lane i.
TEST(Rans16SimdTables, CompactionAndExpansionAreInverse) {
    for (uint32_t m = 0; m < 256; m++) {
        const int k = lane_popcount(m);
        for (uint32_t i = 0; i < 8; i++) {
            if (!(m >> i & 1)) continue;
            uint32_t word = kExpansion[m][i];            // position among the kept words
            EXPECT_EQ(kCompaction[m][8 - k + word], i);  // the lane stored there
        }
    }
}

// The SSE4.1 byte shuffle, applied to four widened words, gives lane i the
// word of its rank and zeroes every clear lane.
TEST(Rans16SimdTables, Sse4ShuffleMovesWidenedWords) {
    uint8_t table[16][16];
    build_sse4_shuffle(table);
    const uint32_t words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    uint8_t src[16];
    std::memcpy(src, words, 16);
    for (uint32_t m = 0; m < 16; m++) {
        uint8_t dst[16];
        for (int b = 0; b < 16; b++) dst[b] = (table[m][b] & 0x80) ? 0 : src[table[m][b] & 15];
        uint32_t lanes[4];
        std::memcpy(lanes, dst, 16);
        uint32_t next = 0;
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(lanes[i], (m >> i & 1) ? words[next++] : 0u) << "mask " << m << " lane " << i;
    }
    EXPECT_EQ(table[0][0], 0x80);
    EXPECT_EQ(table[0][3], 0x83);
    EXPECT_EQ(table[0xF][15], 15);
}

}  // namespace

// ---------------------------------------------------------------- hostile blocks

namespace {

using namespace simdtest;

struct Decoders {
    const char *name;
    Decoder scalar, sse4, avx2;
    Encoder enc;
};
const Decoders kFamilies[] = {
    {"order 0", rans16_dec_o0_x32, rans16_dec_o0_sse4, rans16_dec_o0_avx2, rans16_enc_o0_x32},
    {"order 1", rans16_dec_o1_x32, rans16_dec_o1_sse4, rans16_dec_o1_avx2, rans16_enc_o1_x32},
};

// Runs every decoder on the block; they must agree on acceptance.
void expect_same_verdict(const Decoders &d, const Bytes &block, size_t n, const std::string &what) {
    Bytes out;
    const bool want = decode(d.scalar, block, n, &out);
    if (have_sse4()) {
        EXPECT_EQ(decode(d.sse4, block, n, &out), want) << d.name << " SSE4.1 " << what;
    }
    if (have_avx2()) {
        EXPECT_EQ(decode(d.avx2, block, n, &out), want) << d.name << " AVX2 " << what;
    }
}

std::vector<Bytes> sample_inputs() {
    return {testsupport::markov_bytes(3000, 1), testsupport::skewed_bytes(1500, 2),
            testsupport::random_bytes(1200, 3), testsupport::run_bytes(5000, 4),
            testsupport::markov_bytes(60000, 5)};  // a compressed order-1 table
}

// Prefixes of each block, decoded to the full length: every cut in the
// first 140 bytes (table and states) and the last 70 (the padded end of
// the words), and 60 cuts spread over the rest.
std::vector<size_t> cut_points(size_t size) {
    std::vector<size_t> cuts;
    for (size_t len = 0; len < size; len++)
        if (len < 140 || len + 70 >= size || len % (size / 60 + 1) == 0) cuts.push_back(len);
    return cuts;
}

TEST(Rans16SimdHostile, Truncations) {
    if (!have_sse4() && !have_avx2()) GTEST_SKIP() << "no vector decoder on this processor";
    for (const Decoders &d : kFamilies) {
        for (const Bytes &in : sample_inputs()) {
            const Bytes block = encode(d.enc, in);
            ASSERT_FALSE(block.empty());
            for (size_t len : cut_points(block.size()))
                expect_same_verdict(d, Bytes(block.begin(), block.begin() + len), in.size(),
                                    "cut at " + std::to_string(len));
            if (HasFailure()) return;
        }
    }
}

// Random byte changes anywhere in the block, and a few requested lengths
// that do not match the block.
TEST(Rans16SimdHostile, RandomFlipsAndWrongLengths) {
    if (!have_sse4() && !have_avx2()) GTEST_SKIP() << "no vector decoder on this processor";
    std::mt19937 rng(77);
    for (const Decoders &d : kFamilies) {
        for (const Bytes &in : sample_inputs()) {
            const Bytes block = encode(d.enc, in);
            for (int trial = 0; trial < 300; trial++) {
                Bytes bad = block;
                const int flips = 1 + int(rng() % 3);
                // Half the trials hit the table and the states, where
                // verdicts are decided.
                const size_t span = trial % 2 ? bad.size() : std::min<size_t>(bad.size(), 400);
                for (int k = 0; k < flips; k++) bad[rng() % span] ^= uint8_t(1 + rng() % 255);
                expect_same_verdict(d, bad, in.size(), "trial " + std::to_string(trial));
            }
            for (size_t n : {size_t(0), size_t(1), size_t(31), in.size() * 2})
                expect_same_verdict(d, block, n, "length " + std::to_string(n));
            // Above the largest decodable length every decoder refuses
            // before allocating anything.
            harness::GuardedBuffer g(block);
            for (Decoder dec : {d.scalar, have_sse4() ? d.sse4 : d.scalar, have_avx2() ? d.avx2 : d.scalar})
                EXPECT_EQ(dec(g.data(), uint32_t(g.size()), nullptr, 0x7FFFFFFFu), nullptr);
            if (HasFailure()) return;
        }
    }
}

// Past the block's words the vector decoders read zeros (a padded copy), so
// a block cut before a last word of zero would decode just as the whole
// block does, the states ending home; only the check that no padding word
// was taken tells them apart.  Each fixture's block (a seed found by
// search) ends in such a word, taken by the vector loop (n a multiple of
// 32) or by the scalar tail of the trailing bytes; cut by that word, or by
// it and one more, every decoder refuses it.
Bytes zero_word_fixture(size_t n, uint32_t seed) {
    Bytes v(n);
    uint32_t r = seed * 2654435761u + 1;
    for (uint8_t &b : v) {
        r = r * 1103515245u + 12345u;
        const uint32_t t = (r >> 16) & 255;
        b = uint8_t(t < 200 ? 'a' : t < 240 ? 'b' : 'c' + t % 8);
    }
    return v;
}

TEST(Rans16SimdHostile, CutBeforeALastWordOfZero) {
    if (!have_sse4() && !have_avx2()) GTEST_SKIP() << "no vector decoder on this processor";
    struct Fixture {
        int order;
        size_t n;
        uint32_t seed;
    };
    const Fixture fixtures[] = {{0, 2000, 10219}, {0, 2000, 163457}, {1, 2048, 97977},
                                {1, 2048, 132427}, {1, 2000, 89904}};
    for (const Fixture &fx : fixtures) {
        const Decoders &d = kFamilies[fx.order];
        const std::string what = std::string(d.name) + " seed " + std::to_string(fx.seed);
        const Bytes in = zero_word_fixture(fx.n, fx.seed);
        const Bytes block = encode(d.enc, in);
        ASSERT_GE(block.size(), 4u);
        ASSERT_EQ(block[block.size() - 1] | block[block.size() - 2], 0) << what;
        Bytes out;
        ASSERT_TRUE(decode(d.scalar, block, in.size(), &out) && out == in) << what;
        for (size_t cut : {2u, 3u}) {
            const Bytes shorter(block.begin(), block.end() - cut);
            EXPECT_FALSE(decode(d.scalar, shorter, in.size(), &out)) << what << " cut " << cut;
            expect_same_verdict(d, shorter, in.size(), what + " cut " + std::to_string(cut));
        }
    }
}

// Blocks of garbage: random bytes, and valid tables followed by random
// states and words (initial states of both kinds).
TEST(Rans16SimdHostile, GarbageBlocks) {
    if (!have_sse4() && !have_avx2()) GTEST_SKIP() << "no vector decoder on this processor";
    std::mt19937 rng(78);
    for (const Decoders &d : kFamilies) {
        for (int trial = 0; trial < 200; trial++) {
            Bytes bad = testsupport::random_bytes(16 + rng() % 600, rng());
            expect_same_verdict(d, bad, 1 + rng() % 5000, "garbage " + std::to_string(trial));
        }
        const Bytes in = testsupport::skewed_bytes(4000, 9);
        const Bytes block = encode(d.enc, in);
        for (int trial = 0; trial < 100; trial++) {
            Bytes bad = block;
            // Keep the first byte(s); overwrite everything from a random
            // point on, states included, with high or random bytes.
            const size_t from = 1 + rng() % (bad.size() - 1);
            for (size_t k = from; k < bad.size(); k++) bad[k] = trial % 2 ? 0xFF : uint8_t(rng());
            expect_same_verdict(d, bad, in.size(), "overwritten from " + std::to_string(from));
        }
    }
}

}  // namespace
