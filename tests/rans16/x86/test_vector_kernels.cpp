// Hostile 32-way blocks: the SSE4.1 and AVX2 decoders accept and reject
// exactly the blocks the scalar 32-way decoder accepts and rejects, and
// never read or write a byte outside their buffers (inputs and outputs sit
// against guard pages; the sanitizer build checks the rest).  What an
// accepted damaged block decodes to is not fixed, so only acceptance is
// compared.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rans16/kernels.h"
#include "support/test_data.h"
#include "support/rans16_simd.h"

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
            testsupport::GuardedBuffer g(block);
            for (Decoder dec : {d.scalar, have_sse4() ? d.sse4 : d.scalar, have_avx2() ? d.avx2 : d.scalar})
                EXPECT_EQ(dec(g.data(), uint32_t(g.size()), nullptr, 0x7FFFFFFFu), nullptr);
            if (HasFailure()) return;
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
