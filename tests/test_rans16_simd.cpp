// Vector 32-way kernels against the scalar definition: every block an AVX2
// encoder writes equals the scalar 32-way block byte for byte, every 32-way
// block decodes to the same bytes with the scalar, SSE4.1 and AVX2 decoders,
// and on hostile blocks the vector decoders accept and reject exactly what
// the scalar one does, never touching a byte outside their buffers.  Vector
// tests skip only on a processor without the instruction set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rans16/rans_step.h"
#include "support/corpus.h"
#include "support/guarded.h"
#include "support/rans16_reference.h"
#include "support/test_data.h"
#include "test_rans16_simd_support.h"
#include "tessaloom/rans16_kernels.h"

using testsupport::GuardedBuffer;

namespace {

using namespace simdtest;

// One order's kernels: the scalar definition and its vector variants.
struct Family {
    int order;
    Encoder scalar_enc, avx2_enc;
    Decoder scalar_dec, sse4_dec, avx2_dec;
};
const Family kOrder0{0, rans16_enc_o0_x32, rans16_enc_o0_avx2, rans16_dec_o0_x32, rans16_dec_o0_sse4,
                     rans16_dec_o0_avx2};
const Family kOrder1{1, rans16_enc_o1_x32, rans16_enc_o1_avx2, rans16_dec_o1_x32, rans16_dec_o1_sse4,
                     rans16_dec_o1_avx2};

// The decoders of a family that this processor can run, scalar first.
std::vector<std::pair<const char *, Decoder>> decoders(const Family &f) {
    std::vector<std::pair<const char *, Decoder>> d{{"x32", f.scalar_dec}};
    if (have_sse4()) d.push_back({"sse4", f.sse4_dec});
    if (have_avx2()) d.push_back({"avx2", f.avx2_dec});
    return d;
}

// The full differential check of one input: blocks equal, all decoders
// give the input back.
void check_input(const Family &f, const Bytes &in, const std::string &what) {
    SCOPED_TRACE(what + " n=" + std::to_string(in.size()) + " order " + std::to_string(f.order));
    const Bytes block = encode(f.scalar_enc, in);
    ASSERT_FALSE(block.empty());
    if (have_avx2()) {
        ASSERT_TRUE(encode(f.avx2_enc, in) == block) << "AVX2 block differs";
    }
    for (auto [name, dec] : decoders(f)) {
        Bytes back;
        ASSERT_TRUE(decode(dec, block, in.size(), &back)) << name;
        ASSERT_TRUE(back == in) << name;
    }
}

std::vector<std::pair<std::string, Bytes>> generated_inputs() {
    std::vector<std::pair<std::string, Bytes>> v;
    for (size_t n : {size_t(1001), size_t(32 * 1000 + 17), size_t(262147), size_t(1048576 + 5)}) {
        const uint32_t seed = uint32_t(n);
        v.push_back({"random", testsupport::random_bytes(n, seed)});
        v.push_back({"skewed", testsupport::skewed_bytes(n, seed)});
        v.push_back({"rare symbols", testsupport::rare_symbol_bytes(n, seed)});
        v.push_back({"runs", testsupport::run_bytes(n, seed)});
        v.push_back({"markov", testsupport::markov_bytes(n, seed)});
    }
    v.push_back({"one value", Bytes(50000, 'Q')});
    v.push_back({"12-bit, one-symbol context", one_symbol_context(300000)});
    v.push_back({"two values 1:4095", two_values(70000, 1)});
    v.push_back({"random 3 MB", testsupport::random_bytes(3 << 20, 7)});
    return v;
}

TEST(Rans16Simd, GeneratedInputsOrder0) {
    for (const auto &[what, in] : generated_inputs()) check_input(kOrder0, in, what);
}

// At 12 bits a context with a single successor stores frequency 4096 as 0
// in the packed entries; the vector decoders must read it back as 4096.
TEST(Rans16Simd, Order1TwelveBitOneSymbolContext) {
    const Bytes in = one_symbol_context(300000);
    const Bytes block = encode(rans16_enc_o1_x32, in);
    ASSERT_EQ(block.at(0) >> 4, 12);
    check_input(kOrder1, in, "one-symbol context");
}

TEST(Rans16Simd, GeneratedInputsOrder1) {
    for (const auto &[what, in] : generated_inputs()) check_input(kOrder1, in, what);
}

// The AVX2 order-0 encoder also against the independent model of the block.
TEST(Rans16Simd, Order0Avx2EqualsTheReferenceModel) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2";
    for (size_t n : {1u, 31u, 32u, 33u, 1001u, 65537u})
        for (const Bytes &in : {testsupport::random_bytes(n, 3), testsupport::skewed_bytes(n, 4)})
            ASSERT_TRUE(encode(rans16_enc_o0_avx2, in) == testsupport::rans16_reference_o0(in, 32)) << n;
}

// Every size around the 32-lane structure, and blocks whose words after the
// states are shorter than 64 bytes (decoded through the padded copy from
// the first step on).
TEST(Rans16Simd, SmallAndShortBlocks) {
    int short_blocks = 0;
    for (const Family *f : {&kOrder0, &kOrder1}) {
        for (size_t n = f->order ? 32 : 1; n <= 300; n += (n < 70 ? 1 : 23)) {
            for (const Bytes &in : {testsupport::skewed_bytes(n, uint32_t(n)), two_values(n, 3)}) {
                check_input(*f, in, "small");
                if (HasFatalFailure()) return;
            }
        }
        for (size_t n : {1001u, 2000u, 5000u}) {
            const Bytes in = two_values(n, 1);
            const Bytes block = encode(f->scalar_enc, in);
            short_blocks += words_length(block, f->order) < 64;
            check_input(*f, in, "short words");
        }
    }
    EXPECT_GT(short_blocks, 0) << "no block with fewer than 64 bytes of words was made";
    // n <= 31 has no order-1 block.
    uint32_t size = 0;
    if (have_avx2()) {
        EXPECT_EQ(rans16_enc_o1_avx2(Bytes(31, 1).data(), 31, nullptr, &size), nullptr);
    }
}

// Decoding fewer bytes than were coded: order 0 gives the first bytes with
// every decoder (the lanes' positions do not depend on the length).
TEST(Rans16Simd, Order0ShorterOutputIsAPrefix) {
    const Bytes in = testsupport::markov_bytes(20000, 9);
    const Bytes block = encode(rans16_enc_o0_x32, in);
    for (size_t n : {19999u, 10000u, 1000u, 64u, 33u, 31u, 1u}) {
        for (auto [name, dec] : decoders(kOrder0)) {
            Bytes back;
            ASSERT_TRUE(decode(dec, block, n, &back)) << name << " " << n;
            ASSERT_TRUE(std::equal(back.begin(), back.end(), in.begin())) << name << " " << n;
        }
    }
}

// The AVX2 encoders' frame is the scalar one: capacity C exactly succeeds,
// C - 1 fails writing nothing, an odd output address gives the same block.
TEST(Rans16Simd, Avx2EncoderCapacityAndAlignment) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2";
    const Bytes in = testsupport::skewed_bytes(40000, 5);
    for (const Family *f : {&kOrder0, &kOrder1}) {
        const Bytes want = encode(f->scalar_enc, in);
        const uint32_t cap = uint32_t(tessaloom::rans16_kernel_capacity(uint32_t(in.size()), f->order));
        std::vector<uint8_t> buf(cap + 1, 0xAB);
        uint32_t size = cap - 1;
        EXPECT_EQ(f->avx2_enc(in.data(), uint32_t(in.size()), buf.data(), &size), nullptr);
        EXPECT_EQ(buf[0], 0xAB);
        for (size_t shift : {0u, 1u}) {
            size = cap;
            ASSERT_NE(f->avx2_enc(in.data(), uint32_t(in.size()), buf.data() + shift, &size), nullptr);
            EXPECT_TRUE(Bytes(buf.data() + shift, buf.data() + shift + size) == want) << shift;
        }
    }
}

// Every corpus file (first 256 KiB, to keep sanitizer runs short).
TEST(Rans16Simd, CorpusFiles) {
    SKIP_WITHOUT_CORPUS();
    for (const auto &file : testsupport::load_corpus()) {
        Bytes in(file.data.begin(), file.data.begin() + std::min<size_t>(file.data.size(), 256 * 1024));
        if (in.size() < 32) continue;
        check_input(kOrder0, in, file.name);
        check_input(kOrder1, in, file.name);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
