// The scalar 32-way kernels: blocks against the reference model (both
// renormalisation codings of the order-0 encoder), the edge sizes around 32,
// round trips and hostile blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "rans16/o0_kernel.h"
#include "rans16/rans_step.h"
#include "support/corpus.h"
#include "support/guarded.h"
#include "support/kernel_blocks.h"
#include "support/rans16_reference.h"
#include "support/test_data.h"
#include "tessaloom/rans16_kernels.h"

using namespace tessaloom;
using testsupport::GuardedBuffer;
using Bytes = std::vector<uint8_t>;

namespace {

using kerneltest::decode;
using kerneltest::Decoder;
using kerneltest::encode;
using kerneltest::Encoder;

// The order-0 encoder with its branch-free coding forced, whatever the
// entropy estimate says.
uint8_t *enc_o0_x32_branch_free(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<32>(in, n, out, out_size, O0EncodeOptions{8, false, false});
}

std::vector<Bytes> edge_inputs() {
    std::vector<Bytes> v;
    for (size_t n : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 1001u})
        v.push_back(testsupport::random_bytes(n, uint32_t(n)));
    v.push_back(Bytes(5000, 'z'));
    v.push_back(testsupport::rare_symbol_bytes(200000, 1));  // entropy < 2: branchy coding
    v.push_back(testsupport::run_bytes(100000, 2));
    v.push_back(testsupport::skewed_bytes(300001, 3));
    v.push_back(testsupport::random_bytes(100000, 4));
    return v;
}

TEST(Rans16O0x32, BothCodingsGiveTheReferenceBlocks) {
    for (const Bytes &in : edge_inputs()) {
        SCOPED_TRACE(in.size());
        const Bytes want = testsupport::rans16_reference_o0(in, 32);
        EXPECT_TRUE(encode(rans16_enc_o0_x32, in) == want);
        EXPECT_TRUE(encode(enc_o0_x32_branch_free, in) == want);
        Bytes back;
        ASSERT_TRUE(decode(rans16_dec_o0_x32, want, in.size(), &back));
        EXPECT_TRUE(back == in);
    }
}

// 31 bytes are all trailing positions: table and 128 state bytes, no word;
// the 33rd byte of 33 is coded first by lane 0 and read back by lookup.
TEST(Rans16O0x32, EdgeSizesAroundOneBlock) {
    for (size_t n : {31u, 32u, 33u}) {
        const Bytes in = testsupport::random_bytes(n, 7);
        const Bytes block = encode(rans16_enc_o0_x32, in);
        uint32_t F[256] = {0};
        for (uint8_t b : in) F[b]++;
        uint8_t table[FREQ_O0_TABLE_MAX];
        const size_t t = freq_write_o0(table, F, uint32_t(n));
        if (n == 31) {
            EXPECT_EQ(block.size(), t + 128);
        }
        EXPECT_GE(block.size(), t + 128);
        Bytes back;
        ASSERT_TRUE(decode(rans16_dec_o0_x32, block, n, &back));
        EXPECT_EQ(back, in);
    }
}

TEST(Rans16O1x32, BlocksEqualTheReferenceModel) {
    std::vector<Bytes> inputs;
    for (size_t n : {32u, 33u, 63u, 64u, 65u, 1001u}) inputs.push_back(testsupport::random_bytes(n, uint32_t(n)));
    inputs.push_back(Bytes(5000, 'z'));
    inputs.push_back(testsupport::markov_bytes(200003, 1));
    inputs.push_back(testsupport::sparse_bytes(100000, 2, 2));  // 12-bit
    inputs.push_back(testsupport::random_bytes(150000, 3));     // compressed table
    for (const Bytes &in : inputs) {
        SCOPED_TRACE(in.size());
        const Bytes want = testsupport::rans16_reference_o1(in, 32);
        EXPECT_TRUE(encode(rans16_enc_o1_x32, in) == want);
        Bytes back;
        ASSERT_TRUE(decode(rans16_dec_o1_x32, want, in.size(), &back));
        EXPECT_TRUE(back == in);
    }
}

TEST(Rans16O1x32, ThirtyOneBytesAreRefused) {
    const Bytes in(31, 'a');
    uint32_t size = 99;
    EXPECT_EQ(rans16_enc_o1_x32(in.data(), 31, nullptr, &size), nullptr);
    EXPECT_EQ(size, 99u);
    Bytes buf(1 << 18, 0xEE);
    size = uint32_t(buf.size());
    EXPECT_EQ(rans16_enc_o1_x32(in.data(), 31, buf.data(), &size), nullptr);
    EXPECT_EQ(buf, Bytes(1 << 18, 0xEE));
}

TEST(Rans16x32, CapacityAndOddAddresses) {
    const Encoder encoders[] = {rans16_enc_o0_x32, rans16_enc_o1_x32};
    for (int order = 0; order < 2; order++) {
        for (size_t n : {33u, 5000u}) {
            const Bytes in = testsupport::markov_bytes(n, uint32_t(n));
            const uint32_t C = uint32_t(rans16_kernel_capacity(uint32_t(n), order));
            const Bytes want = encode(encoders[order], in);
            Bytes buf(C + 1, 0xEE);
            uint32_t room = C - 1;
            EXPECT_EQ(encoders[order](in.data(), uint32_t(n), buf.data(), &room), nullptr);
            EXPECT_EQ(buf, Bytes(C + 1, 0xEE));
            for (size_t offset : {0, 1}) {
                room = C;
                uint8_t *o = buf.data() + offset;
                ASSERT_EQ(encoders[order](in.data(), uint32_t(n), o, &room), o);
                EXPECT_TRUE(Bytes(o, o + room) == want) << order << " " << n << " " << offset;
            }
        }
    }
}

TEST(Rans16x32, RoundTripsAcrossSizesAndShapes) {
    std::vector<size_t> sizes;
    for (size_t n = 32; n <= 100; n++) sizes.push_back(n);
    for (size_t n : {1000u, 1001u, 4096u, 65537u, 500001u, 1u << 21}) sizes.push_back(n);
    uint32_t seed = 100;
    for (size_t n : sizes) {
        for (int shape = 0; shape < 3; shape++) {
            const Bytes in = shape == 0   ? testsupport::random_bytes(n, ++seed)
                             : shape == 1 ? testsupport::markov_bytes(n, ++seed)
                                          : testsupport::sparse_bytes(n, 3, ++seed);
            SCOPED_TRACE(testing::Message() << n << " shape " << shape);
            Bytes back;
            ASSERT_TRUE(decode(rans16_dec_o0_x32, encode(rans16_enc_o0_x32, in), n, &back));
            ASSERT_TRUE(back == in);
            ASSERT_TRUE(decode(rans16_dec_o1_x32, encode(rans16_enc_o1_x32, in), n, &back));
            ASSERT_TRUE(back == in);
        }
    }
}

TEST(Rans16x32, CorpusRoundTrips) {
    SKIP_WITHOUT_CORPUS();
    for (const auto &file : testsupport::load_corpus()) {
        SCOPED_TRACE(file.name);
        Bytes back;
        ASSERT_TRUE(decode(rans16_dec_o0_x32, encode(rans16_enc_o0_x32, file.data), file.data.size(), &back));
        ASSERT_TRUE(back == file.data);
        if (file.data.size() < 32) continue;
        ASSERT_TRUE(decode(rans16_dec_o1_x32, encode(rans16_enc_o1_x32, file.data), file.data.size(), &back));
        ASSERT_TRUE(back == file.data);
    }
}

// What the 32-way decoders accept is fixed by the table and the states: the
// vector decoders must take exactly the same decisions.
TEST(Rans16x32, DecodersRejectMalformedBlocks) {
    const Bytes in = testsupport::markov_bytes(4000, 3);
    const Bytes b0 = encode(rans16_enc_o0_x32, in), b1 = encode(rans16_enc_o1_x32, in);
    Bytes out;
    // Too short: order 0 below 16 bytes, order 1 below 128.
    EXPECT_FALSE(decode(rans16_dec_o0_x32, Bytes(b0.begin(), b0.begin() + 15), 10, &out));
    EXPECT_FALSE(decode(rans16_dec_o1_x32, Bytes(b1.begin(), b1.begin() + 127), 10, &out));
    // Table present but not all 128 state bytes.
    const Bytes single = encode(rans16_enc_o0_x32, Bytes(100, 9));
    ASSERT_EQ(single.size(), 4u + 128u);
    EXPECT_TRUE(decode(rans16_dec_o0_x32, single, 100, &out));
    EXPECT_FALSE(decode(rans16_dec_o0_x32, Bytes(single.begin(), single.end() - 1), 100, &out));
    // One state below 2^15.
    Bytes low = single;
    low[4 + 4 * 31 + 1] = 0x7F;
    EXPECT_FALSE(decode(rans16_dec_o0_x32, low, 100, &out));
    // Precision nibbles other than 10 and 12.
    for (uint8_t nibble : {0u, 11u, 15u}) {
        Bytes bad = b1;
        bad[0] = uint8_t(nibble << 4 | (bad[0] & 0x0F));
        EXPECT_FALSE(decode(rans16_dec_o1_x32, bad, in.size(), &out));
    }
    GuardedBuffer g(b0);
    EXPECT_EQ(rans16_dec_o0_x32(g.data(), uint32_t(g.size()), nullptr, 0x7FFFFFFFu), nullptr);
    GuardedBuffer g1(b1);
    EXPECT_EQ(rans16_dec_o1_x32(g1.data(), uint32_t(g1.size()), nullptr, 0x7FFFFFFFu), nullptr);
}

TEST(Rans16x32, HostileBlocksStayInBounds) {
    std::mt19937 rng(5);
    const Bytes inputs[] = {testsupport::markov_bytes(3000, 1), testsupport::random_bytes(2000, 2)};
    for (const Bytes &in : inputs) {
        const Bytes blocks[2] = {encode(rans16_enc_o0_x32, in), encode(rans16_enc_o1_x32, in)};
        const Decoder decoders[2] = {rans16_dec_o0_x32, rans16_dec_o1_x32};
        for (int order = 0; order < 2; order++) {
            const Bytes &block = blocks[order];
            Bytes out;
            for (size_t len = 0; len <= block.size(); len += 1 + len / 64)
                decode(decoders[order], Bytes(block.begin(), block.begin() + long(len)), in.size(), &out);
            for (int t = 0; t < 300; t++) {
                Bytes bad = block;
                for (int k = 0; k < 1 + t % 3; k++) bad[rng() % bad.size()] = uint8_t(rng());
                decode(decoders[order], bad, in.size() + rng() % 100, &out);
            }
        }
    }
}

}  // namespace
