// The 4-way order-1 kernels: blocks against the reference model, the
// decoder's three table layouts, and hostile blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "rans16/o1_kernel.h"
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

Bytes encode(const Bytes &in) { return kerneltest::encode(rans16_enc_o1_x4, in); }

// Each layout on its own, whatever the block's size.
Decoder kLayouts10[] = {o1_decode_with<4, O1SymbolRows<10>>, o1_decode_with<4, O1PackedRows<10, 18>>};

TEST(Rans16O1x4, BlocksEqualTheReferenceModel) {
    std::vector<Bytes> inputs;
    for (size_t n = 4; n <= 11; n++) inputs.push_back(testsupport::random_bytes(n, uint32_t(n)));
    inputs.push_back(Bytes(1000, 'q'));
    inputs.push_back(testsupport::markov_bytes(30001, 1));
    inputs.push_back(testsupport::random_bytes(100000, 2));       // compressed table
    inputs.push_back(testsupport::sparse_bytes(100003, 2, 3));    // 12-bit
    inputs.push_back(testsupport::markov_bytes(600001, 4));       // pair-counted
    for (const Bytes &in : inputs) {
        SCOPED_TRACE(in.size());
        EXPECT_TRUE(encode(in) == testsupport::rans16_reference_o1(in, 4));
    }
}

TEST(Rans16O1x4, ShortInputIsRefusedWithoutTouchingAnything) {
    for (uint32_t n = 0; n < 4; n++) {
        const Bytes in(n, 'a');
        uint32_t size = 7;
        EXPECT_EQ(rans16_enc_o1_x4(in.data(), n, nullptr, &size), nullptr);
        EXPECT_EQ(size, 7u);
    }
}

TEST(Rans16O1x4, CapacityIsExactAndOddAddressesGiveTheSameBytes) {
    for (size_t n : {4u, 1000u, 70000u}) {
        const Bytes in = testsupport::markov_bytes(n, uint32_t(n));
        const uint32_t C = uint32_t(rans16_kernel_capacity(uint32_t(n), 1));
        const Bytes want = encode(in);
        Bytes buf(C + 1, 0xEE);
        uint32_t room = C - 1;
        EXPECT_EQ(rans16_enc_o1_x4(in.data(), uint32_t(n), buf.data(), &room), nullptr);
        EXPECT_EQ(buf, Bytes(C + 1, 0xEE));
        for (size_t offset : {0, 1}) {
            room = C;
            uint8_t *o = buf.data() + offset;
            ASSERT_EQ(rans16_enc_o1_x4(in.data(), uint32_t(n), o, &room), o);
            EXPECT_TRUE(Bytes(o, o + room) == want) << n << " at offset " << offset;
        }
    }
}

// Round trips over sizes and shapes through the kernel's own choice of
// layout, and 10-bit blocks through both 10-bit layouts.
TEST(Rans16O1x4, RoundTripsThroughEveryLayout) {
    std::vector<size_t> sizes;
    for (size_t n = 4; n <= 24; n++) sizes.push_back(n);
    for (size_t n : {255u, 1000u, 4097u, 65536u, 99999u, 100000u, 500001u, 1u << 21}) sizes.push_back(n);
    uint32_t seed = 0;
    bool seen[3] = {false, false, false};
    for (size_t n : sizes) {
        for (int shape = 0; shape < 4; shape++) {
            const Bytes in = shape == 0   ? testsupport::markov_bytes(n, ++seed)
                             : shape == 1 ? testsupport::random_bytes(n, ++seed)
                             : shape == 2 ? testsupport::sparse_bytes(n, 2, ++seed)
                                          : testsupport::run_bytes(n, ++seed);
            SCOPED_TRACE(testing::Message() << n << " shape " << shape);
            const Bytes block = encode(in);
            Bytes back;
            ASSERT_TRUE(decode(rans16_dec_o1_x4, block, n, &back));
            ASSERT_TRUE(back == in);
            if (block[0] >> 4 == 12) {
                seen[0] = true;
                continue;
            }
            seen[block.size() < 100000 ? 1 : 2] = true;
            for (Decoder layout : kLayouts10) {
                ASSERT_TRUE(decode(layout, block, n, &back));
                ASSERT_TRUE(back == in);
            }
        }
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(Rans16O1x4, CorpusRoundTrips) {
    SKIP_WITHOUT_CORPUS();
    for (const auto &file : testsupport::load_corpus()) {
        SCOPED_TRACE(file.name);
        if (file.data.size() < 4) continue;
        Bytes back;
        ASSERT_TRUE(decode(rans16_dec_o1_x4, encode(file.data), file.data.size(), &back));
        ASSERT_TRUE(back == file.data);
    }
}

// A block whose table gives context 0 (where every stream starts) no slots.
// It decodes through zeroed rows: defined, repeatable output in every layout,
// whatever the output buffer held before.
Bytes slotless_block(size_t words) {
    Bytes b = {0xA0, 0x00, 0x01, 0x00, 0x00,  // shift 10, alphabet {0, 1}
               0x00, 0x01,                    // context 0: both members zero
               0x00, 0x00, 0x01};             // context 1: symbol 1 only
    b.reserve(b.size() + 16 + 2 * words);
    for (int k = 0; k < 16; k++) b.push_back(k % 4 == 1 ? 0x80 : 0x00);  // states 0x8000
    for (size_t i = 0; i < 2 * words; i++) b.push_back(uint8_t(i * 37));
    return b;
}

TEST(Rans16O1x4, ContextWithoutSlotsDecodesThroughZeroedTables) {
    for (size_t words : {0u, 10u, 60000u}) {
        const Bytes block = slotless_block(words);
        std::vector<Decoder> decoders = {rans16_dec_o1_x4, kLayouts10[0], kLayouts10[1]};
        for (Decoder dec : decoders) {
            Bytes a, b;
            ASSERT_TRUE(decode(dec, block, 1000, &a, 0x00));
            ASSERT_TRUE(decode(dec, block, 1000, &b, 0xFF));
            EXPECT_EQ(a, b);
        }
    }
}

TEST(Rans16O1x4, DecoderRejectsMalformedBlocks) {
    const Bytes in = testsupport::markov_bytes(5000, 7);
    const Bytes good = encode(in);
    Bytes out;
    ASSERT_TRUE(decode(rans16_dec_o1_x4, good, in.size(), &out));
    for (uint8_t nibble : {0u, 1u, 9u, 11u, 13u, 15u}) {
        Bytes bad = good;
        bad[0] = uint8_t(nibble << 4 | (bad[0] & 0x0F));
        EXPECT_FALSE(decode(rans16_dec_o1_x4, bad, in.size(), &out)) << int(nibble);
    }
    EXPECT_FALSE(decode(rans16_dec_o1_x4, Bytes(good.begin(), good.begin() + 15), 10, &out));
    Bytes low = slotless_block(0);
    low[10 + 4 * 3 + 1] = 0x7F;  // R3 = 0x7F00
    EXPECT_FALSE(decode(rans16_dec_o1_x4, low, 10, &out));
    EXPECT_FALSE(decode(rans16_dec_o1_x4, Bytes(low.begin(), low.end() - 1), 10, &out));
    GuardedBuffer g(good);
    EXPECT_EQ(rans16_dec_o1_x4(g.data(), uint32_t(g.size()), nullptr, 0x7FFFFFFFu), nullptr);
}

TEST(Rans16O1x4, HostileBlocksStayInBounds) {
    std::mt19937 rng(11);
    const Bytes inputs[] = {testsupport::markov_bytes(2000, 1), testsupport::random_bytes(3000, 2),
                            testsupport::sparse_bytes(3000, 3, 3)};
    for (const Bytes &in : inputs) {
        const Bytes block = encode(in);
        Bytes out;
        for (size_t len = 0; len <= block.size(); len += 1 + len / 64)
            decode(rans16_dec_o1_x4, Bytes(block.begin(), block.begin() + long(len)), in.size(), &out);
        for (int t = 0; t < 300; t++) {
            Bytes bad = block;
            // Mostly inside the table, where the interesting checks are.
            for (int k = 0; k < 1 + t % 3; k++)
                bad[rng() % std::min<size_t>(bad.size(), 600)] = uint8_t(rng());
            decode(rans16_dec_o1_x4, bad, in.size(), &out);
        }
    }
}

}  // namespace
