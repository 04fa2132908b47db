// Every 4x16 block kernel through the same checks: one row of kKernels per
// pair of encoder and decoder (the scalar 4-way and 32-way definitions, the
// 32-way order-0 encoder's branch-free coding, the 4-way order-1 decoder's
// table layouts, the SSE4.1 and AVX2 kernels).  Each row's blocks must equal
// its definition's (the scalar encoder of its order and lane count) and the
// independent reference model's, decode back through the row's decoder,
// respect the encoder frame (exact capacity, odd addresses, refused inputs)
// and survive hostile blocks without a byte read or written outside the
// guarded buffers.  A row whose instruction set the processor lacks skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rans16/kernels.h"
#include "rans16/o0_kernel.h"
#include "rans16/o1_kernel.h"
#include "rans16/rans_step.h"
#include "support/corpus.h"
#include "harness/guarded.h"
#include "support/rans16_reference.h"
#include "support/test_data.h"
#include "support/rans16_simd.h"

using namespace tessaloom;
using harness::GuardedBuffer;

namespace {

using namespace simdtest;

// The order-0 encoder with its branch-free coding forced, whatever the
// entropy estimate says.
uint8_t *enc_o0_x32_branch_free(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<32>(in, n, out, out_size, O0EncodeOptions{8, false, false});
}

enum class Isa { any, sse4, avx2 };
constexpr size_t kWhole = SIZE_MAX;

struct Kernel {
    const char *name;
    int order, lanes;
    Encoder enc, definition;  // definition: the scalar encoder of this order and lane count
    Decoder dec;
    Isa isa;
    // A table layout of the 4-way order-1 decoder called directly: it reads
    // 10-bit blocks only, and the output length limit is its entry point's.
    bool layout;
    size_t corpus_prefix;  // bytes of each corpus file (vector rows: short sanitizer runs)

    size_t min_size() const { return order == 0 ? 1 : size_t(lanes); }
    bool available() const {
        return isa == Isa::any || (isa == Isa::sse4 ? have_sse4() : have_avx2());
    }
    bool reads(const Bytes &block) const { return !layout || (!block.empty() && block[0] >> 4 == 10); }
};

// Test listings name the kernel instead of dumping the record's bytes.
void PrintTo(const Kernel &k, std::ostream *os) { *os << k.name; }

using tessaloom::O1PackedRows;
using tessaloom::O1SymbolRows;
constexpr Decoder kSymbolRows10 = o1_decode_with<4, O1SymbolRows<10>>;
constexpr Decoder kPackedRows10 = o1_decode_with<4, O1PackedRows<10, 18>>;

const Kernel kKernels[] = {
    {"o0_x4", 0, 4, rans16_enc_o0_x4, rans16_enc_o0_x4, rans16_dec_o0_x4, Isa::any, false, kWhole},
    {"o1_x4", 1, 4, rans16_enc_o1_x4, rans16_enc_o1_x4, rans16_dec_o1_x4, Isa::any, false, kWhole},
    {"o1_x4_symbol_rows", 1, 4, rans16_enc_o1_x4, rans16_enc_o1_x4, kSymbolRows10, Isa::any, true, 256 << 10},
    {"o1_x4_packed_rows", 1, 4, rans16_enc_o1_x4, rans16_enc_o1_x4, kPackedRows10, Isa::any, true, 256 << 10},
    {"o0_x32", 0, 32, rans16_enc_o0_x32, rans16_enc_o0_x32, rans16_dec_o0_x32, Isa::any, false, kWhole},
    {"o0_x32_branch_free", 0, 32, enc_o0_x32_branch_free, rans16_enc_o0_x32, rans16_dec_o0_x32, Isa::any, false,
     256 << 10},
    {"o0_sse4", 0, 32, rans16_enc_o0_x32, rans16_enc_o0_x32, rans16_dec_o0_sse4, Isa::sse4, false, 256 << 10},
    {"o0_avx2", 0, 32, rans16_enc_o0_avx2, rans16_enc_o0_x32, rans16_dec_o0_avx2, Isa::avx2, false, 256 << 10},
    {"o1_x32", 1, 32, rans16_enc_o1_x32, rans16_enc_o1_x32, rans16_dec_o1_x32, Isa::any, false, kWhole},
    {"o1_sse4", 1, 32, rans16_enc_o1_x32, rans16_enc_o1_x32, rans16_dec_o1_sse4, Isa::sse4, false, 256 << 10},
    {"o1_avx2", 1, 32, rans16_enc_o1_avx2, rans16_enc_o1_x32, rans16_dec_o1_avx2, Isa::avx2, false, 256 << 10},
};

std::vector<Kernel> kernels_of_order(int order) {
    std::vector<Kernel> v;
    for (const Kernel &k : kKernels)
        if (k.order == order) v.push_back(k);
    return v;
}

Bytes reference(const Kernel &k, const Bytes &in) {
    return k.order == 0 ? testsupport::rans16_reference_o0(in, k.lanes) : testsupport::rans16_reference_o1(in, k.lanes);
}

Bytes distinct(size_t n) {
    Bytes v;
    for (size_t i = 0; i < n; i++) v.push_back(uint8_t(17 * i + 3));
    return v;
}

// The whole check of one input: the row's block equals its definition's,
// and the row's decoder gives the input back (when it reads such a block).
void check_input(const Kernel &k, const Bytes &in, const std::string &what) {
    SCOPED_TRACE(what + " n=" + std::to_string(in.size()));
    const Bytes block = encode(k.enc, in);
    ASSERT_FALSE(block.empty());
    if (k.enc != k.definition) {
        ASSERT_TRUE(encode(k.definition, in) == block) << "block differs from the definition's";
    }
    if (!k.reads(block)) return;
    Bytes back;
    ASSERT_TRUE(decode(k.dec, block, in.size(), &back));
    ASSERT_TRUE(back == in);
}

// Sizes around every lane structure (1..100), the table's and the layouts'
// size boundaries, and several MiB; every shape the generators make.
void for_each_round_trip_input(size_t min_size, const std::function<void(const std::string &, const Bytes &)> &f) {
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 100; n++) sizes.push_back(n);
    for (size_t n : {255u, 256u, 1000u, 1001u, 4095u, 4096u, 4097u, 65536u, 65537u, 99999u, 100000u, 500000u,
                     500001u, 1u << 21})
        sizes.push_back(n);
    uint32_t seed = 0;
    for (size_t n : sizes) {
        if (n < min_size) continue;
        f("random", testsupport::random_bytes(n, ++seed));
        f("skewed", testsupport::skewed_bytes(n, ++seed));
        f("markov", testsupport::markov_bytes(n, ++seed));
        f("sparse 2%", testsupport::sparse_bytes(n, 2, ++seed));
        f("sparse 3%", testsupport::sparse_bytes(n, 3, ++seed));
        f("runs", testsupport::run_bytes(n, ++seed));
        if (n > 1000) {
            f("rare symbols", testsupport::rare_symbol_bytes(n, ++seed));
            f("zeros", Bytes(n, 0));
        }
    }
    for (size_t n : {size_t(32 * 1000 + 17), size_t(262147), size_t(1048576 + 5)}) {
        const uint32_t s = uint32_t(n);
        f("random", testsupport::random_bytes(n, s));
        f("skewed", testsupport::skewed_bytes(n, s));
        f("rare symbols", testsupport::rare_symbol_bytes(n, s));
        f("runs", testsupport::run_bytes(n, s));
        f("markov", testsupport::markov_bytes(n, s));
    }
    f("one value", Bytes(50000, 'Q'));
    f("12-bit, one-symbol context", one_symbol_context(300000));
    f("two values 1:4095", two_values(70000, 1));
    f("random 3 MiB", testsupport::random_bytes(3 << 20, 7));
}

class Rans16Kernel : public testing::TestWithParam<Kernel> {
  protected:
    void SetUp() override {
        if (!GetParam().available()) GTEST_SKIP() << "no " << (GetParam().isa == Isa::sse4 ? "SSE4.1" : "AVX2");
    }
};
class Rans16Order0Kernel : public Rans16Kernel {};
class Rans16Order1Kernel : public Rans16Kernel {};

TEST_P(Rans16Kernel, BlocksEqualTheReferenceModel) {
    const Kernel &k = GetParam();
    std::vector<Bytes> inputs;
    for (size_t n = 1; n <= 9; n++) inputs.push_back(distinct(n));  // every remainder of 4
    for (size_t n = 4; n <= 11; n++) inputs.push_back(testsupport::random_bytes(n, uint32_t(n)));
    for (size_t n : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 1001u, 65537u}) {
        inputs.push_back(testsupport::random_bytes(n, uint32_t(n)));
        inputs.push_back(testsupport::random_bytes(n, 3));
        inputs.push_back(testsupport::skewed_bytes(n, 4));
    }
    inputs.push_back(Bytes(1000, 'q'));
    inputs.push_back(Bytes(5000, 'z'));
    inputs.push_back(testsupport::random_bytes(5000, 1));
    inputs.push_back(testsupport::skewed_bytes(70001, 2));
    inputs.push_back(testsupport::rare_symbol_bytes(100003, 3));
    inputs.push_back(testsupport::run_bytes(600001, 4));  // pair-counted
    inputs.push_back(testsupport::markov_bytes(30001, 1));
    inputs.push_back(testsupport::random_bytes(100000, 2));     // compressed order-1 table
    inputs.push_back(testsupport::sparse_bytes(100003, 2, 3));  // 12-bit order-1 model
    inputs.push_back(testsupport::markov_bytes(600001, 4));     // pair-counted
    inputs.push_back(testsupport::rare_symbol_bytes(200000, 1));  // entropy < 2: branchy order-0 coding
    inputs.push_back(testsupport::run_bytes(100000, 2));
    inputs.push_back(testsupport::skewed_bytes(300001, 3));
    inputs.push_back(testsupport::random_bytes(100000, 4));
    inputs.push_back(testsupport::markov_bytes(200003, 1));
    inputs.push_back(testsupport::sparse_bytes(100000, 2, 2));
    inputs.push_back(testsupport::random_bytes(150000, 3));
    for (const Bytes &in : inputs) {
        if (in.size() < k.min_size()) continue;
        SCOPED_TRACE(in.size());
        const Bytes want = reference(k, in);
        ASSERT_TRUE(encode(k.enc, in) == want);
        if (!k.reads(want)) continue;
        Bytes back;
        ASSERT_TRUE(decode(k.dec, want, in.size(), &back));
        ASSERT_TRUE(back == in);
    }
}

TEST_P(Rans16Kernel, RoundTripsAcrossSizesAndShapes) {
    for_each_round_trip_input(GetParam().min_size(), [&](const std::string &what, const Bytes &in) {
        if (!HasFatalFailure()) check_input(GetParam(), in, what);
    });
}

// Every size around the lane structure, and blocks whose words after the
// states are shorter than 64 bytes (the vector decoders read those through
// a padded copy from the first step on).
TEST_P(Rans16Kernel, SmallBlocksAndShortWords) {
    const Kernel &k = GetParam();
    for (size_t n = k.min_size(); n <= 300; n += (n < 70 ? 1 : 23)) {
        for (const Bytes &in : {testsupport::skewed_bytes(n, uint32_t(n)), two_values(n, 3)}) {
            check_input(k, in, "small");
            if (HasFatalFailure()) return;
        }
    }
    int short_words = 0;
    for (size_t n : {1001u, 2000u, 5000u}) {
        const Bytes in = two_values(n, 1);
        short_words += words_length(encode(k.enc, in), k.order, k.lanes) < 64;
        check_input(k, in, "short words");
    }
    if (k.order == 0) {
        EXPECT_GT(short_words, 0) << "no block with fewer than 64 bytes of words was made";
    }
}

// Capacity C exactly succeeds, C - 1 fails writing nothing (and leaving the
// size alone), an odd output address gives the same block.
TEST_P(Rans16Kernel, CapacityIsExactAndOddAddressesGiveTheSameBytes) {
    const Kernel &k = GetParam();
    std::vector<Bytes> inputs;
    for (size_t n : {1u, 7u, 1000u, 33333u, 40000u}) inputs.push_back(testsupport::skewed_bytes(n, uint32_t(n)));
    for (size_t n : {4u, 33u, 1000u, 5000u, 70000u}) inputs.push_back(testsupport::markov_bytes(n, uint32_t(n)));
    for (const Bytes &in : inputs) {
        const uint32_t n = uint32_t(in.size());
        if (n < k.min_size()) continue;
        const uint32_t C = uint32_t(rans16_kernel_capacity(n, k.order));
        const Bytes want = encode(k.definition, in);
        Bytes buf(C + 1, 0xEE);
        uint32_t room = C - 1;
        EXPECT_EQ(k.enc(in.data(), n, buf.data(), &room), nullptr) << n;
        EXPECT_EQ(room, C - 1);
        EXPECT_EQ(buf, Bytes(C + 1, 0xEE)) << n;
        for (size_t offset : {0, 1}) {
            room = C;
            uint8_t *o = buf.data() + offset;
            ASSERT_EQ(k.enc(in.data(), n, o, &room), o);
            EXPECT_TRUE(Bytes(o, o + room) == want) << n << " at offset " << offset;
        }
    }
}

// For n close to 2^32 the capacity rule exceeds 32 bits: every encoder
// refuses such an input before reading it, instead of allocating a
// truncated capacity and writing past it.
TEST_P(Rans16Kernel, CapacityBeyond32BitsIsRefused) {
    const uint8_t none[1] = {0};
    uint32_t size = 0;
    EXPECT_EQ(GetParam().enc(none, 0xFFFFFFFFu, nullptr, &size), nullptr);
}

// Too short to hold the table and the states, a state below 2^15, or a
// decoded length beyond the limit: a null result.
TEST_P(Rans16Kernel, DecoderRejectsMalformedBlocks) {
    const Kernel &k = GetParam();
    Bytes out;
    const size_t min_block = k.order == 0 ? 16 : 4 * size_t(k.lanes);
    for (const Bytes &in : {testsupport::skewed_bytes(3000, 5), testsupport::markov_bytes(5000, 7),
                            testsupport::markov_bytes(4000, 3)}) {
        const Bytes good = encode(k.enc, in);
        if (!k.reads(good)) continue;
        ASSERT_TRUE(decode(k.dec, good, in.size(), &out));
        EXPECT_FALSE(decode(k.dec, Bytes(good.begin(), good.begin() + long(min_block) - 1), 10, &out));
        if (k.layout) continue;
        GuardedBuffer g(good);
        EXPECT_EQ(k.dec(g.data(), uint32_t(g.size()), nullptr, 0x7FFFFFFFu), nullptr);
        uint8_t one[1];
        EXPECT_EQ(k.dec(g.data(), uint32_t(g.size()), one, 0xFFFFFFFFu), nullptr);
    }
    // One value: the table, then every state still at 2^15, and no words.
    const Bytes single = encode(k.enc, Bytes(100, 9));
    const size_t table = single.size() - 4 * size_t(k.lanes);
    for (size_t i = table; i < single.size(); i++) ASSERT_EQ(single[i], (i - table) % 4 == 1 ? 0x80 : 0x00) << i;
    if (k.order == 0) {
        ASSERT_EQ(table, 4u);  // the symbol, its frequency 4096, the end
    }
    if (!k.reads(single)) return;
    EXPECT_TRUE(decode(k.dec, single, 100, &out));
    EXPECT_FALSE(decode(k.dec, Bytes(single.begin(), single.end() - 1), 100, &out));
    for (int lane = 0; lane < k.lanes; lane++) {
        Bytes low = single;
        low[table + 4 * size_t(lane) + 1] = 0x7F;  // 0x7F00
        EXPECT_FALSE(decode(k.dec, low, 100, &out)) << "lane " << lane;
    }
}

// Every truncation of a few blocks (every length up to 1 KiB) and random
// byte changes, as many anywhere as inside the table where the interesting
// checks are, decoded to the coded length and to longer ones: a clean null or some output, never an access
// outside the guarded buffers.
TEST_P(Rans16Kernel, HostileBlocksStayInBounds) {
    const Kernel &k = GetParam();
    std::mt19937 rng(3);
    const std::pair<Bytes, int> inputs[] = {
        {testsupport::skewed_bytes(700, 1), 2000},      {testsupport::random_bytes(300, 2), 2000},
        {testsupport::markov_bytes(2000, 1), 300},      {testsupport::random_bytes(3000, 2), 300},
        {testsupport::sparse_bytes(3000, 3, 3), 300},   {testsupport::markov_bytes(3000, 1), 300},
        {testsupport::random_bytes(2000, 2), 300},
    };
    for (const auto &[in, changes] : inputs) {
        const Bytes block = encode(k.enc, in);
        if (!k.reads(block)) continue;
        Bytes out;
        for (size_t len = 0; len <= block.size(); len += (len < 1024 ? 1 : 1 + len / 64))
            decode(k.dec, Bytes(block.begin(), block.begin() + long(len)), in.size(), &out);
        for (const size_t span : {block.size(), std::min<size_t>(block.size(), 600)}) {
            for (int t = 0; t < changes; t++) {
                Bytes bad = block;
                for (int c = 0; c < 1 + t % 4; c++) bad[rng() % span] = uint8_t(rng());
                decode(k.dec, bad, in.size() + (t % 3 ? rng() % 100 : 0), &out);
            }
        }
    }
}

TEST_P(Rans16Kernel, CorpusRoundTrips) {
    SKIP_WITHOUT_CORPUS();
    const Kernel &k = GetParam();
    for (const auto &file : testsupport::load_corpus()) {
        const Bytes in(file.data.begin(), file.data.begin() + long(std::min(file.data.size(), k.corpus_prefix)));
        if (in.size() < k.min_size()) continue;
        check_input(k, in, file.name);
        if (HasFatalFailure()) return;
    }
}

TEST_P(Rans16Order0Kernel, EmptyInputGivesAnEmptyBlockWhichDoesNotDecode) {
    const Kernel &k = GetParam();
    uint32_t size = 12345;
    uint8_t *out = k.enc(nullptr, 0, nullptr, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(out);
    GuardedBuffer none(size_t(0));
    uint8_t o[1];
    EXPECT_EQ(k.dec(none.data(), 0, o, 0), nullptr);
}

// Decoding fewer or more bytes than were coded is refused: the lanes do not
// end where the encoder started them (or run out of words).
TEST_P(Rans16Order0Kernel, OtherOutputLengthsAreRefused) {
    const Kernel &k = GetParam();
    const std::pair<Bytes, std::vector<size_t>> cases[] = {
        {testsupport::skewed_bytes(10007, 9), {0, 1, 5, 8, 9999, 10006}},
        {testsupport::markov_bytes(20000, 9), {19999, 10000, 1000, 64, 33, 31, 1, 20001, 20032, 40000}},
    };
    for (const auto &[in, lengths] : cases) {
        const Bytes block = encode(k.enc, in);
        Bytes back;
        ASSERT_TRUE(decode(k.dec, block, in.size(), &back));
        for (size_t n : lengths) EXPECT_FALSE(decode(k.dec, block, n, &back)) << n;
    }
}

// Fewer bytes than lanes make no order-1 block: refused before anything is
// written, the size left alone.
TEST_P(Rans16Order1Kernel, ShortInputIsRefusedWithoutTouchingAnything) {
    const Kernel &k = GetParam();
    const Bytes in(k.lanes, 'a');
    for (uint32_t n = 0; n < uint32_t(k.lanes); n++) {
        uint32_t size = 7;
        EXPECT_EQ(k.enc(in.data(), n, nullptr, &size), nullptr) << n;
        EXPECT_EQ(size, 7u);
        Bytes buf(1 << 18, 0xEE);
        size = uint32_t(buf.size());
        EXPECT_EQ(k.enc(in.data(), n, buf.data(), &size), nullptr) << n;
        EXPECT_EQ(buf, Bytes(1 << 18, 0xEE)) << n;
    }
}

// At 12 bits a context with a single successor stores frequency 4096 as 0
// in the packed entries; every decoder must read it back as 4096.
TEST_P(Rans16Order1Kernel, TwelveBitOneSymbolContext) {
    const Bytes in = one_symbol_context(300000);
    ASSERT_EQ(encode(GetParam().enc, in).at(0) >> 4, 12);
    check_input(GetParam(), in, "one-symbol context");
}

TEST_P(Rans16Order1Kernel, DecoderRejectsPrecisionsOtherThanTenAndTwelve) {
    const Kernel &k = GetParam();
    for (const Bytes &in : {testsupport::markov_bytes(5000, 7), testsupport::markov_bytes(4000, 3)}) {
        const Bytes good = encode(k.enc, in);
        Bytes out;
        for (uint8_t nibble : {0u, 1u, 9u, 11u, 13u, 15u}) {
            Bytes bad = good;
            bad[0] = uint8_t(nibble << 4 | (bad[0] & 0x0F));
            EXPECT_FALSE(decode(k.dec, bad, in.size(), &out)) << int(nibble);
        }
    }
}

// A block whose table gives context 0 (where every lane starts) no slots.
// Every decoder reads such a context as the one-symbol row of symbol 0: each
// step gives 0 and leaves the state as it is, and takes no word.  So with the
// lanes at 2^15 it decodes to zeros whatever words follow and whatever the
// output buffer held; a lane at any other state is refused by the final
// check, one below 2^15 or a state byte missing at once.  At both precisions
// (12-bit packed entries store the frequency 4096 as 0).
Bytes slotless_block(int lanes, size_t words, uint8_t precision) {
    Bytes b = {uint8_t(precision << 4), 0x00, 0x01, 0x00, 0x00,  // alphabet {0, 1}
               0x00, 0x01,                                       // context 0: both members zero
               0x00, 0x00, 0x01};                                // context 1: symbol 1 only
    for (int i = 0; i < 4 * lanes; i++) b.push_back(i % 4 == 1 ? 0x80 : 0x00);  // states 0x8000
    for (size_t i = 0; i < 2 * words; i++) b.push_back(uint8_t(i * 37));
    return b;
}

TEST_P(Rans16Order1Kernel, ContextWithoutSlotsDecodesAsSymbolZeroAlone) {
    const Kernel &k = GetParam();
    for (uint8_t precision : {10, 12}) {
        SCOPED_TRACE(int(precision));
        if (!k.reads(slotless_block(k.lanes, 0, precision))) continue;
        for (size_t words : {0u, 10u, 60000u}) {
            const Bytes block = slotless_block(k.lanes, words, precision);
            Bytes a, b;
            // 5000 bytes: with the 60000 words the 32-way vector loops run
            // too, not only their scalar tails.
            ASSERT_TRUE(decode(k.dec, block, 5000, &a, 0x00)) << words;
            ASSERT_TRUE(decode(k.dec, block, 5000, &b, 0xFF)) << words;
            EXPECT_EQ(a, Bytes(5000, 0));
            EXPECT_EQ(b, a);
        }
        Bytes out;
        for (int lane = 0; lane < k.lanes; lane++) {
            Bytes moved = slotless_block(k.lanes, 10, precision);
            moved[10 + 4 * size_t(lane)] = 0x01;  // 0x8001
            EXPECT_FALSE(decode(k.dec, moved, 1000, &out)) << lane;
        }
        Bytes low = slotless_block(k.lanes, 0, precision);
        low[10 + 4 * size_t(k.lanes - 1) + 1] = 0x7F;  // the last state 0x7F00
        EXPECT_FALSE(decode(k.dec, low, 10, &out));
        EXPECT_FALSE(decode(k.dec, Bytes(low.begin(), low.end() - 1), 10, &out));
    }
}

// Inputs in which every context a lane meets has one successor: every
// segment starts in context 0, so each holds the same bytes, the chain of
// successors from 0, and the last lane runs on along it.  Such tables leave
// the states where they are, so a decoder may fill the output without steps
// (a fixed point, a cycle through context 0, a lead-in before a cycle), but
// only for blocks whose lanes start at 2^15; and a chain that meets a second
// successor anywhere, even in the last lane's trailing bytes, is an
// ordinary block.  Lengths around the stages and the lane structure.
Bytes chain_input(const std::vector<uint8_t> &lead, const std::vector<uint8_t> &cycle, size_t n, int lanes) {
    Bytes seq(n);
    for (size_t p = 0; p < n; p++) seq[p] = p < lead.size() ? lead[p] : cycle[(p - lead.size()) % cycle.size()];
    const size_t w = n / size_t(lanes);
    Bytes in;
    for (int k = 0; k < lanes - 1; k++) in.insert(in.end(), seq.begin(), seq.begin() + w);
    in.insert(in.end(), seq.begin(), seq.begin() + (n - in.size()));
    return in;
}

TEST_P(Rans16Order1Kernel, ChainsOfOneSymbolContexts) {
    const Kernel &k = GetParam();
    struct Chain {
        const char *what;
        std::vector<uint8_t> lead, cycle;
    };
    const Chain chains[] = {
        {"fixed point 0", {}, {0}},
        {"fixed point after a lead-in", {9, 200}, {7}},
        {"cycle through context 0", {}, {3, 0}},
        {"cycle of 5 after a lead-in", {1, 2}, {10, 20, 30, 40, 50}},
        {"cycle of all 256 values", {}, [] {
             std::vector<uint8_t> v;
             for (int c = 1; c <= 256; c++) v.push_back(uint8_t(c));
             return v;
         }()},
    };
    const size_t lanes = size_t(k.lanes);
    for (const Chain &c : chains) {
        for (size_t n : {lanes, lanes + 3, 31 * lanes + 1, 64 * lanes, 64 * lanes + lanes - 1, 100 * lanes + 7,
                         4096 * lanes, size_t(300001)}) {
            if (n < k.min_size()) continue;
            const Bytes in = chain_input(c.lead, c.cycle, n, k.lanes);
            SCOPED_TRACE(std::string(c.what) + " n=" + std::to_string(n));
            check_input(k, in, "chain");
            if (HasFatalFailure()) return;
            Bytes block = encode(k.enc, in);
            if (!k.reads(block)) continue;
            // No words follow the states, so the states are the last bytes;
            // words appended change nothing, a state off 2^15 is refused.
            Bytes back, longer = block;
            for (int i = 0; i < 100; i++) longer.push_back(uint8_t(i * 91 + 5));
            EXPECT_TRUE(decode(k.dec, longer, in.size(), &back) && back == in);
            for (size_t lane : {size_t(0), lanes - 1}) {
                Bytes moved = block;
                moved[block.size() - 4 * lanes + 4 * lane] ^= 1;
                EXPECT_FALSE(decode(k.dec, moved, in.size(), &back)) << "lane " << lane;
            }
            // One changed byte late in the last lane gives its context a
            // second successor.
            Bytes broken = in;
            broken[n - 2] ^= 0x55;
            check_input(k, broken, "broken chain");
        }
    }
}

std::string kernel_name(const testing::TestParamInfo<Kernel> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kernels, Rans16Kernel, testing::ValuesIn(kKernels), kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, Rans16Order0Kernel, testing::ValuesIn(kernels_of_order(0)), kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, Rans16Order1Kernel, testing::ValuesIn(kernels_of_order(1)), kernel_name);

// ------------------------------------------------- one kernel's own facts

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
        rans_select_shed(x1, p1, limit);
        rans_select_shed_portable(x2, p2, limit);
        ASSERT_EQ(x1, x2);
        ASSERT_EQ(p1, p2);
        ASSERT_EQ(rans_select_low(x, limit), rans_select_low_portable(x, limit));
    }
    for (int k = 0; k < 20000; k++) {
        uint32_t a[4], b[4];
        for (int j = 0; j < 4; j++) a[j] = b[j] = state(int(rng() % 40));
        uint8_t words[8];
        for (auto &w : words) w = uint8_t(rng());
        const uint8_t *qa = words, *qb = words;
        rans_dec_renorm4(a, qa);
        for (int j = 0; j < 4; j++) rans_dec_renorm(b[j], qb);
        ASSERT_EQ(qa, qb);
        for (int j = 0; j < 4; j++) ASSERT_EQ(a[j], b[j]);
    }
}

// The capacity rule: s = floor(1.05 n + 795), C = s + (s mod 2) - 18 for
// order 0; it exceeds 32 bits for n close to 2^32.
TEST(Rans16KernelCapacity, FollowsTheRule) {
    EXPECT_EQ(rans16_kernel_capacity(1000, 0), 1828u);
    EXPECT_EQ(rans16_kernel_capacity(0, 0), 778u);
    EXPECT_EQ(rans16_kernel_capacity(1000, 1), 199978u);
    EXPECT_GT(rans16_kernel_capacity(0xFFFFFFFFu, 0), 0xFFFFFFFFu);
    EXPECT_LE(rans16_kernel_capacity(4000000000u, 0), 0xFFFFFFFFu);
}

TEST(Rans16O0x4, OneValueIsTableAndFourInitialStates) {
    const Bytes block = encode(rans16_enc_o0_x4, Bytes(1000, 0x62));
    const Bytes want = {0x62, 0x00, 0x88, 0x00, 0, 0x80, 0, 0, 0, 0x80, 0, 0,
                        0,    0x80, 0,    0,    0, 0x80, 0, 0};
    EXPECT_EQ(block, want);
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

// The 4-way order-1 decoder picks its table layout by the block: the round
// trips above reach all three (12-bit rows, small and large 10-bit blocks).
TEST(Rans16O1x4, RoundTripInputsReachEveryLayout) {
    bool seen[3] = {false, false, false};
    for_each_round_trip_input(4, [&](const std::string &, const Bytes &in) {
        const Bytes block = encode(rans16_enc_o1_x4, in);
        seen[block[0] >> 4 == 12 ? 0 : block.size() < 100000 ? 1 : 2] = true;
    });
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
