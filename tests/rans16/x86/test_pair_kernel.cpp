// The pair decoder of 32-way order-0 blocks against the single AVX2
// decoder: for every ordered pair of blocks from a table (lengths on both
// sides of the 32-symbol step and of each other, blocks with many and with
// hardly any words, one-symbol tables, cut and changed blocks, a wrong
// decoded length), each block of the pair is accepted exactly when the
// single decoder accepts it, and then decodes to the same bytes.  The pair
// runs the two blocks together over their common steps and each alone
// after, so the pairs where one block runs short of words, ends first or
// fails early are the ones that matter.  Inputs and outputs sit against
// guard pages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/guarded.h"
#include "rans16/kernels.h"
#include "support/rans16_simd.h"
#include "support/test_data.h"

namespace {

#ifdef TESSALOOM_RANS16_O0_PAIR

using Bytes = std::vector<uint8_t>;

struct Block {
    Bytes bytes;
    uint32_t out_size;
    std::string what;
};

Bytes encode_x32(const Bytes &data) {
    uint32_t size = 0;
    uint8_t *p = rans16_enc_o0_x32(data.data(), uint32_t(data.size()), nullptr, &size);
    EXPECT_NE(p, nullptr);
    Bytes b(p, p + size);
    std::free(p);
    return b;
}

std::vector<Block> blocks() {
    std::vector<Block> t;
    const std::pair<Bytes, std::string> data[] = {
        {testsupport::random_bytes(5, 1), "5 random"},
        {testsupport::random_bytes(32, 2), "32 random"},
        {testsupport::random_bytes(33, 3), "33 random"},
        {testsupport::markov_bytes(2049, 4), "2049 text-like"},
        {testsupport::random_bytes(12305, 5), "12305 random"},
        {testsupport::skewed_bytes(70001, 6), "70001 skewed"},
        {simdtest::two_values(40000, 3), "40000 nearly one value"},
        {Bytes(3000, 'x'), "3000 of one symbol"},
    };
    for (const auto &[bytes, what] : data) {
        const Bytes b = encode_x32(bytes);
        const uint32_t n = uint32_t(bytes.size());
        t.push_back({b, n, what});
        t.push_back({b, n + 1, what + ", one more byte asked"});
        if (n > 1000 && b.size() > 200) {
            t.push_back({Bytes(b.begin(), b.end() - 1), n, what + ", last byte cut"});
            t.push_back({Bytes(b.begin(), b.begin() + b.size() / 2), n, what + ", cut in half"});
            Bytes d = b;
            d.at(d.size() - 40) ^= 0x21;
            t.push_back({d, n, what + ", a word changed"});
        }
    }
    return t;
}

std::optional<Bytes> single(const Block &b) {
    harness::GuardedBuffer in(b.bytes), out(b.out_size);
    if (!rans16_dec_o0_avx2(in.data(), uint32_t(in.size()), out.data(), b.out_size)) return std::nullopt;
    return Bytes(out.data(), out.data() + b.out_size);
}

TEST(Rans16PairKernel, EachBlockAsTheSingleDecoder) {
    if (!simdtest::have_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const std::vector<Block> t = blocks();
    std::vector<std::optional<Bytes>> ref;
    for (const Block &b : t) ref.push_back(single(b));
    for (size_t i = 0; i < t.size(); i++) {
        for (size_t j = 0; j < t.size(); j++) {
            SCOPED_TRACE(t[i].what + " | " + t[j].what);
            harness::GuardedBuffer ia(t[i].bytes), ib(t[j].bytes), oa(t[i].out_size), ob(t[j].out_size);
            const uint8_t *const in[2] = {ia.data(), ib.data()};
            const uint32_t in_size[2] = {uint32_t(ia.size()), uint32_t(ib.size())};
            uint8_t *const out[2] = {oa.data(), ob.data()};
            const uint32_t out_size[2] = {t[i].out_size, t[j].out_size};
            int ok[2] = {-1, -1};
            rans16_dec_o0_avx2_pair(in, in_size, out, out_size, ok);
            const size_t k[2] = {i, j};
            for (int s = 0; s < 2; s++) {
                ASSERT_EQ(ok[s], ref[k[s]] ? 1 : 0) << "block " << s;
                if (ok[s]) {
                    EXPECT_TRUE(std::equal(ref[k[s]]->begin(), ref[k[s]]->end(), out[s])) << "block " << s;
                }
            }
        }
    }
}

// A null output fails its block only.
TEST(Rans16PairKernel, NullOutputFailsItsBlockOnly) {
    if (!simdtest::have_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const Bytes data = testsupport::markov_bytes(5000, 7), b = encode_x32(data);
    Bytes o(data.size());
    const uint8_t *const in[2] = {b.data(), b.data()};
    const uint32_t in_size[2] = {uint32_t(b.size()), uint32_t(b.size())};
    uint8_t *const out[2] = {nullptr, o.data()};
    const uint32_t out_size[2] = {uint32_t(data.size()), uint32_t(data.size())};
    int ok[2] = {-1, -1};
    rans16_dec_o0_avx2_pair(in, in_size, out, out_size, ok);
    EXPECT_EQ(ok[0], 0);
    EXPECT_EQ(ok[1], 1);
    EXPECT_EQ(o, data);
}

#else

TEST(Rans16PairKernel, NotBuiltOnThisTarget) { GTEST_SKIP() << "no pair decoder on this target"; }

#endif

}  // namespace
