// The 4-way kernels: block layout against the plain reference model, the
// encoder's frame (capacity, alignment, empty input), round trips, and the
// decoders' behaviour on hostile blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "rans16/rans_step.h"
#include "support/corpus.h"
#include "support/guarded.h"
#include "support/kernel_blocks.h"
#include "support/rans16_reference.h"
#include "support/test_data.h"
#include "tessaloom/rans16_kernels.h"

using testsupport::GuardedBuffer;
using Bytes = std::vector<uint8_t>;

namespace {

using kerneltest::decode;
using kerneltest::Decoder;
using kerneltest::encode;
using kerneltest::Encoder;

void expect_round_trip(Encoder enc, Decoder dec, const Bytes &in) {
    const Bytes block = encode(enc, in);
    ASSERT_TRUE(!block.empty() || in.empty());
    Bytes back;
    ASSERT_TRUE(decode(dec, block, in.size(), &back)) << in.size();
    ASSERT_TRUE(back == in) << in.size();
}

Bytes distinct(size_t n) {
    Bytes v;
    for (size_t i = 0; i < n; i++) v.push_back(uint8_t(17 * i + 3));
    return v;
}

// The branch-free selections against their portable definitions, and the
// four-lane renormalisation against four single-lane ones.
TEST(Rans16Step, FastFormsEqualTheirDefinitions) {
    std::mt19937 rng(17);
    auto state = [&](int k) -> uint32_t {
        const uint32_t edges[] = {0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        return k < 9 ? edges[k] : (rng() >> (rng() % 32));
    };
    uint8_t buf[8];
    for (int k = 0; k < 20000; k++) {
        const uint32_t x = state(k % 40), limit = state((k / 40) % 40);
        uint32_t x1 = x, x2 = x;
        uint8_t *p1 = buf + 4, *p2 = buf + 4;
        tessaloom::rans_select_shed(x1, p1, limit);
        tessaloom::rans_select_shed_portable(x2, p2, limit);
        ASSERT_EQ(x1, x2);
        ASSERT_EQ(p1, p2);
        ASSERT_EQ(tessaloom::rans_select_low(x, limit), tessaloom::rans_select_low_portable(x, limit));
    }
    for (int k = 0; k < 20000; k++) {
        uint32_t a[4], b[4];
        for (int j = 0; j < 4; j++) a[j] = b[j] = state(int(rng() % 40));
        uint8_t words[8];
        for (auto &w : words) w = uint8_t(rng());
        const uint8_t *qa = words, *qb = words;
        tessaloom::rans_dec_renorm4(a, qa);
        for (int j = 0; j < 4; j++) tessaloom::rans_dec_renorm(b[j], qb);
        ASSERT_EQ(qa, qb);
        for (int j = 0; j < 4; j++) ASSERT_EQ(a[j], b[j]);
    }
}

// ---------------------------------------------------------------- order 0

TEST(Rans16O0x4, BlocksEqualTheReferenceModel) {
    std::vector<Bytes> inputs;
    for (size_t n = 1; n <= 9; n++) inputs.push_back(distinct(n));  // every remainder
    inputs.push_back(Bytes(1000, 'q'));
    inputs.push_back(testsupport::random_bytes(5000, 1));
    inputs.push_back(testsupport::skewed_bytes(70001, 2));
    inputs.push_back(testsupport::rare_symbol_bytes(100003, 3));
    inputs.push_back(testsupport::run_bytes(600001, 4));  // pair-counted
    for (const Bytes &in : inputs) {
        SCOPED_TRACE(in.size());
        EXPECT_TRUE(encode(rans16_enc_o0_x4, in) == testsupport::rans16_reference_o0(in, 4));
    }
}

TEST(Rans16O0x4, OneValueIsTableAndFourInitialStates) {
    const Bytes block = encode(rans16_enc_o0_x4, Bytes(1000, 0x62));
    const Bytes want = {0x62, 0x00, 0x88, 0x00, 0, 0x80, 0, 0, 0, 0x80, 0, 0,
                        0,    0x80, 0,    0,    0, 0x80, 0, 0};
    EXPECT_EQ(block, want);
}

TEST(Rans16O0x4, EmptyInputGivesAnEmptyBlockWhichDoesNotDecode) {
    uint32_t size = 12345;
    uint8_t *out = rans16_enc_o0_x4(nullptr, 0, nullptr, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(out);
    GuardedBuffer none(size_t(0));
    uint8_t o[1];
    EXPECT_EQ(rans16_dec_o0_x4(none.data(), 0, o, 0), nullptr);
}

TEST(Rans16O0x4, CapacityIsExactAndOddAddressesGiveTheSameBytes) {
    for (size_t n : {1u, 7u, 1000u, 33333u}) {
        const Bytes in = testsupport::skewed_bytes(n, uint32_t(n));
        const uint32_t C = uint32_t(tessaloom::rans16_kernel_capacity(uint32_t(n), 0));
        const Bytes want = encode(rans16_enc_o0_x4, in);
        Bytes buf(C + 1, 0xEE);
        uint32_t room = C - 1;
        EXPECT_EQ(rans16_enc_o0_x4(in.data(), uint32_t(n), buf.data(), &room), nullptr);
        EXPECT_EQ(room, C - 1);
        EXPECT_EQ(buf, Bytes(C + 1, 0xEE));
        for (size_t offset : {0, 1}) {
            room = C;
            uint8_t *o = buf.data() + offset;
            ASSERT_EQ(rans16_enc_o0_x4(in.data(), uint32_t(n), o, &room), o);
            EXPECT_TRUE(Bytes(o, o + room) == want) << n << " at offset " << offset;
        }
    }
    // The capacity rule: s = floor(1.05 n + 795), C = s + (s mod 2) - 18.
    EXPECT_EQ(tessaloom::rans16_kernel_capacity(1000, 0), 1828u);
    EXPECT_EQ(tessaloom::rans16_kernel_capacity(0, 0), 778u);
    EXPECT_EQ(tessaloom::rans16_kernel_capacity(1000, 1), 199978u);
}

// For n close to 2^32 the capacity rule exceeds 32 bits: every encoder
// refuses such an input before reading it, instead of allocating a
// truncated capacity and writing past it.
TEST(Rans16Encoders, CapacityBeyond32BitsIsRefused) {
    EXPECT_GT(tessaloom::rans16_kernel_capacity(0xFFFFFFFFu, 0), 0xFFFFFFFFu);
    EXPECT_LE(tessaloom::rans16_kernel_capacity(4000000000u, 0), 0xFFFFFFFFu);
    const uint8_t none[1] = {0};
    for (Encoder enc : {rans16_enc_o0_x4, rans16_enc_o1_x4, rans16_enc_o0_x32, rans16_enc_o1_x32}) {
        uint32_t size = 0;
        EXPECT_EQ(enc(none, 0xFFFFFFFFu, nullptr, &size), nullptr);
    }
}

TEST(Rans16O0x4, RoundTripsAcrossSizesAndShapes) {
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 40; n++) sizes.push_back(n);
    for (size_t n : {63u, 64u, 65u, 255u, 256u, 1000u, 4095u, 4096u, 4097u, 65536u, 500000u, 500001u,
                     1u << 21})
        sizes.push_back(n);
    uint32_t seed = 0;
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        expect_round_trip(rans16_enc_o0_x4, rans16_dec_o0_x4, testsupport::random_bytes(n, ++seed));
        expect_round_trip(rans16_enc_o0_x4, rans16_dec_o0_x4, testsupport::skewed_bytes(n, ++seed));
        if (n > 1000) {
            expect_round_trip(rans16_enc_o0_x4, rans16_dec_o0_x4, testsupport::rare_symbol_bytes(n, ++seed));
            expect_round_trip(rans16_enc_o0_x4, rans16_dec_o0_x4, Bytes(n, 0));
        }
    }
}

TEST(Rans16O0x4, ShorterOutputLengthGivesThePrefix) {
    const Bytes in = testsupport::skewed_bytes(10007, 9);
    const Bytes block = encode(rans16_enc_o0_x4, in);
    for (size_t n : {0u, 1u, 5u, 8u, 9999u, 10006u}) {
        Bytes back;
        ASSERT_TRUE(decode(rans16_dec_o0_x4, block, n, &back));
        EXPECT_TRUE(std::equal(back.begin(), back.end(), in.begin())) << n;
    }
}

TEST(Rans16O0x4, DecoderRejectsMalformedBlocks) {
    const Bytes good = encode(rans16_enc_o0_x4, testsupport::skewed_bytes(3000, 5));
    Bytes out;
    EXPECT_TRUE(decode(rans16_dec_o0_x4, good, 3000, &out));
    // Shorter than 16 bytes, or no room for the four states after the table.
    EXPECT_FALSE(decode(rans16_dec_o0_x4, Bytes(good.begin(), good.begin() + 15), 10, &out));
    const Bytes single = encode(rans16_enc_o0_x4, Bytes(100, 7));  // table, states, no words
    const size_t table = single.size() - 16;
    EXPECT_FALSE(decode(rans16_dec_o0_x4, Bytes(single.begin(), single.end() - 1), 100, &out));
    // An initial state below 2^15.
    Bytes low = single;
    low[table + 4 * 2 + 1] = 0x7F;  // R2 = 0x7F00
    EXPECT_FALSE(decode(rans16_dec_o0_x4, low, 100, &out));
    // A decoded length beyond the limit, with and without an output buffer.
    GuardedBuffer g(good);
    EXPECT_EQ(rans16_dec_o0_x4(g.data(), uint32_t(g.size()), nullptr, 0x7FFFFFFFu), nullptr);
    uint8_t one[1];
    EXPECT_EQ(rans16_dec_o0_x4(g.data(), uint32_t(g.size()), one, 0xFFFFFFFFu), nullptr);
}

// Every truncation of a few blocks and random byte changes: a clean null or
// some output, never an access outside the guarded buffers.
TEST(Rans16O0x4, HostileBlocksStayInBounds) {
    std::mt19937 rng(3);
    for (const Bytes &in : {testsupport::skewed_bytes(700, 1), testsupport::random_bytes(300, 2)}) {
        const Bytes block = encode(rans16_enc_o0_x4, in);
        Bytes out;
        for (size_t len = 0; len <= block.size(); len++)
            decode(rans16_dec_o0_x4, Bytes(block.begin(), block.begin() + len), in.size(), &out);
        for (int t = 0; t < 2000; t++) {
            Bytes bad = block;
            for (int k = 0; k < 1 + t % 4; k++) bad[rng() % bad.size()] = uint8_t(rng());
            decode(rans16_dec_o0_x4, bad, in.size() + rng() % 64, &out);
        }
    }
}

TEST(Rans16O0x4, CorpusRoundTrips) {
    SKIP_WITHOUT_CORPUS();
    for (const auto &file : testsupport::load_corpus()) {
        SCOPED_TRACE(file.name);
        expect_round_trip(rans16_enc_o0_x4, rans16_dec_o0_x4, file.data);
    }
}

}  // namespace
