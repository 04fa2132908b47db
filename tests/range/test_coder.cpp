// The range coder and the adaptive model: exact bytes and model states of
// the small cases, and mirrored encoder/decoder runs on generated sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "range/adaptive_model.h"
#include "range/range_coder.h"
#include "harness/guarded.h"

using namespace tessaloom;

namespace {

template <int N>
std::vector<std::pair<int, int>> entries(const AdaptiveModel<N> &m, int count) {
    std::vector<std::pair<int, int>> v;
    for (int i = 1; i <= count; i++) v.push_back({m.freq[i], m.symbol[i]});
    return v;
}

TEST(RangeCoder, FinishingAnEmptyCoderWritesFiveZeros) {
    uint8_t buf[8];
    std::memset(buf, 0xAA, sizeof buf);
    RangeEncoder enc;
    rc_enc_start(&enc, buf, buf + sizeof buf);
    EXPECT_EQ(rc_enc_finish(&enc), 5u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0xAA}));
}

// A 0xFF top byte is held back; the next shift releases it as 0xFF without a
// carry, or turns the held byte into its successor and every held 0xFF into
// 0x00 with one.
TEST(RangeCoder, DeferredFfBytesTakeTheCarryAsOneBlock) {
    for (uint32_t carry : {0u, 1u}) {
        SCOPED_TRACE(carry);
        uint8_t buf[16];
        std::memset(buf, 0xAA, sizeof buf);
        RangeEncoder enc;
        rc_enc_start(&enc, buf, buf + sizeof buf);
        enc.cache = 0x12;
        for (int i = 0; i < 3; i++) {
            enc.low = 0xFF345678u;
            rc_shift_low(&enc);
        }
        EXPECT_EQ(enc.ff_count, 3u);
        EXPECT_EQ(enc.out, buf);  // nothing written yet
        enc.low = carry ? 0xFFFFFFFFu : 0x7E000000u;
        enc.carry = carry;
        rc_shift_low(&enc);
        const std::vector<uint8_t> want =
            carry ? std::vector<uint8_t>{0x13, 0x00, 0x00, 0x00} : std::vector<uint8_t>{0x12, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(std::vector<uint8_t>(buf, enc.out), want);
        EXPECT_EQ(enc.cache, carry ? 0xFF : 0x7E);
        EXPECT_EQ(enc.ff_count, 0u);
        EXPECT_EQ(enc.carry, 0u);
        EXPECT_EQ(buf[4], 0xAA);
    }
}

// A byte that would pass the end bound is not written; the encoder notes
// the overflow instead.
TEST(RangeCoder, BytesPastTheEndAreNotWritten) {
    harness::GuardedBuffer buf(4);
    RangeEncoder enc;
    rc_enc_start(&enc, buf.data(), buf.data() + 4);
    EXPECT_EQ(rc_enc_finish(&enc), 4u);
    EXPECT_EQ(enc.overflow, 1u);
}

// rc_encode sets the carry when the addition to low wraps.
TEST(RangeCoder, WrappingAdditionSetsTheCarry) {
    uint8_t buf[16];
    RangeEncoder enc;
    rc_enc_start(&enc, buf, buf + sizeof buf);
    enc.low = 0xFFFFFF00u;
    enc.range = 0x10000000u;
    rc_encode(&enc, 1, 1, 2);  // adds 0x08000000: wraps
    EXPECT_EQ(enc.low, 0x07FFFF00u);
    EXPECT_EQ(enc.carry, 1u);
    EXPECT_EQ(enc.range, 0x08000000u);
}

// Coding the only active symbol adds nothing to low and only rounds range
// down to a multiple of total; after 4095 symbols total would be 65521, and
// the first rescale halves the entry to 32761.
TEST(AdaptiveModel, SingleSymbolAndItsFirstRescale) {
    AdaptiveModel<256> model;
    model_init(&model, 1);
    std::vector<uint8_t> buf(4096);
    RangeEncoder enc;
    rc_enc_start(&enc, buf.data(), buf.data() + buf.size());
    for (int i = 1; i <= 4095; i++) {
        const uint32_t range = enc.range, total = model.total;
        model_encode(&model, &enc, 0);
        EXPECT_EQ(enc.low, 0u);
        if (range / total * total >= RC_TOP) {
            EXPECT_EQ(enc.range, range / total * total);
        }
        if (i == 4094) {
            ASSERT_EQ(model.total, 1u + 16u * 4094);
        }
    }
    EXPECT_EQ(model.total, 32761u);
    EXPECT_EQ(model.freq[1], 32761);
    const uint32_t n = rc_enc_finish(&enc);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(buf[i], 0) << i;

    AdaptiveModel<256> dm;
    model_init(&dm, 1);
    RangeDecoder dec;
    rc_dec_start(&dec, buf.data(), buf.data() + n);
    for (int i = 0; i < 4095; i++) ASSERT_EQ(model_decode(&dm, &dec), 0u);
    EXPECT_EQ(dm.total, 32761u);
}

// An entry passes its predecessor only when strictly larger, one place per
// coded symbol; the decoder makes the same exchanges.
TEST(AdaptiveModel, ExchangesAreStrictAndOneStepAtATime) {
    AdaptiveModel<256> model;
    model_init(&model, 3);
    std::vector<uint8_t> buf(64);
    RangeEncoder enc;
    rc_enc_start(&enc, buf.data(), buf.data() + buf.size());
    using E = std::vector<std::pair<int, int>>;
    const uint32_t seq[] = {1, 0, 2, 2, 2};
    const E after[] = {
        {{17, 1}, {1, 0}, {1, 2}},
        {{17, 1}, {17, 0}, {1, 2}},   // equal: stays behind
        {{17, 1}, {17, 0}, {17, 2}},  // equal again
        {{17, 1}, {33, 2}, {17, 0}},  // one place only
        {{49, 2}, {17, 1}, {17, 0}},
    };
    for (int i = 0; i < 5; i++) {
        model_encode(&model, &enc, seq[i]);
        EXPECT_EQ(entries(model, 3), after[i]) << i;
    }
    EXPECT_EQ(model.freq[4], 0);  // inactive symbols stay behind
    const uint32_t n = rc_enc_finish(&enc);

    AdaptiveModel<256> dm;
    model_init(&dm, 3);
    RangeDecoder dec;
    rc_dec_start(&dec, buf.data(), buf.data() + n);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(model_decode(&dm, &dec), seq[i]);
        EXPECT_EQ(entries(dm, 3), after[i]) << i;
    }
}

// With fewer than five bytes the decoder starts damaged from code 0, reads
// nothing and still terminates every decode; the input sits against a guard
// page.
TEST(RangeDecoder, FewerThanFiveBytesAreNeverRead) {
    for (size_t n = 0; n < 5; n++) {
        harness::GuardedBuffer in(std::vector<uint8_t>(n, 0xFF));
        RangeDecoder dec;
        rc_dec_start(&dec, in.data(), in.data() + n);
        EXPECT_EQ(dec.code, 0u);
        EXPECT_EQ(dec.damaged, 1u);
        AdaptiveModel<258> model;
        model_init(&model, 4);
        for (int i = 0; i < 2000; i++) ASSERT_LT(model_decode(&model, &dec), 4u);
        EXPECT_EQ(dec.in, in.data() + n);
    }
}

// Counts no entry can hold (corrupt input) decode as 0 without touching the
// model and mark the decoder damaged: above 65519, and at or above total.
TEST(AdaptiveModel, UndecodableCountsYieldZeroAndLeaveTheModel) {
    struct Case {
        uint32_t range, code;
        int m;
    } cases[] = {
        {1u << 24, 0xFFFFFFFFu, 256},  // f = 65535 > 65519
        {1u << 24, 0x00FFFFFFu, 3},    // f >= total: scan ends at the guard
    };
    for (const Case &c : cases) {
        AdaptiveModel<256> model, before;
        model_init(&model, c.m);
        before = model;
        RangeDecoder dec{c.code, c.range, nullptr, nullptr, 0};
        EXPECT_EQ(model_decode(&model, &dec), 0u);
        EXPECT_EQ(dec.damaged, 1u);
        EXPECT_EQ(std::memcmp(&model, &before, sizeof model), 0);
    }
}

// Mirrored runs over skewed random sequences (many carries and deferred
// 0xFF bytes): same symbols, same final models, and the decoder consumes
// exactly the bytes the encoder wrote.
template <int N>
void mirrored_run(uint32_t seed, int m, int count, double skew) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> geo(skew);
    std::vector<uint32_t> syms(count);
    for (auto &s : syms) s = uint32_t(geo(rng) % m);
    std::vector<uint8_t> buf(size_t(count) * 3 + 16);
    AdaptiveModel<N> em, dm;
    model_init(&em, m);
    model_init(&dm, m);
    RangeEncoder enc;
    rc_enc_start(&enc, buf.data(), buf.data() + buf.size());
    for (uint32_t s : syms) model_encode(&em, &enc, s);
    const uint32_t n = rc_enc_finish(&enc);

    harness::GuardedBuffer in(buf.data(), n);
    RangeDecoder dec;
    rc_dec_start(&dec, in.data(), in.data() + n);
    for (int i = 0; i < count; i++) ASSERT_EQ(model_decode(&dm, &dec), syms[i]) << i;
    EXPECT_EQ(dec.in, in.data() + n);
    EXPECT_TRUE(rc_dec_intact(&dec));
    // Same coding state on both sides; slot_of (kept by models with deep
    // entries only) is the encoder's own index and must still point at every
    // symbol's entry.
    EXPECT_EQ(em.total, dm.total);
    EXPECT_EQ(std::memcmp(em.freq, dm.freq, sizeof em.freq), 0);
    EXPECT_EQ(std::memcmp(em.symbol, dm.symbol, sizeof em.symbol), 0);
    // front[] and deep[] (also the encoder's own) must still hold their
    // sums.
    if constexpr (AdaptiveModel<N>::DEEP) {
        for (int s = 0; s < N; s++) ASSERT_EQ(em.symbol[em.slot_of[s]], s) << s;
        uint32_t sum = 0;
        for (uint32_t k = 0; k < MODEL_FRONT; k++) {
            ASSERT_EQ(em.front[k], sum) << k;
            sum += em.freq[k + 1];
        }
        sum = 0;
        for (uint32_t j = 0; j < MODEL_DEEP_SUMS; j++) {
            ASSERT_EQ(em.deep[j], sum) << j;
            for (uint32_t k = MODEL_FRONT + 8 * j; k < MODEL_FRONT + 8 * j + 8; k++)
                sum += k < uint32_t(AdaptiveModel<N>::SLOTS) ? em.freq[k] : 0;
        }
    }
}

TEST(RangeCoder, MirroredRunsOverGeneratedSequences) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        mirrored_run<256>(seed, 256, 20000, 0.02);
        mirrored_run<256>(seed, 2, 30000, 0.99);
        mirrored_run<256>(seed, 40, 20000, 0.3);
        mirrored_run<258>(seed, 4, 20000, 0.7);
        mirrored_run<4>(seed, 4, 20000, 0.7);
        mirrored_run<258>(seed, 258, 5000, 0.01);
    }
}

}  // namespace

#ifdef TESSALOOM_X86_SSE2
namespace tessaloom {
namespace {

// The SSE2 block sum and search against their definitions, on frequency
// rows of every length up to a full model, with sums near the 16-bit limit
// (where a signed compare or a wrapping partial sum would go wrong) and
// zeros behind the active entries, as a model keeps them.
TEST(AdaptiveModel, BlockSumAndSearchMatchTheirDefinitions) {
    std::mt19937 rng(7);
    for (int m = 1; m <= 256; m++) {
        std::vector<uint16_t> f(m + 8, 0);
        uint32_t total = 0;
        for (int i = 0; i < m; i++) {
            f[i] = uint16_t(1 + rng() % (MODEL_MAX_FREQ / m));
            total += f[i];
        }
        if (m == 1) f[0] = uint16_t(total = MODEL_MAX_FREQ);
        // The sum of the first n < 8 entries of a block, from every start.
        for (int at = 0; at <= m; at++) {
            uint32_t before = 0;
            for (int n = 0; n < 8 && at + n <= m; n++) {
                ASSERT_EQ(x86::freq_sum_lanes(f.data() + at, uint32_t(n)), before) << m << " " << at << " " << n;
                before += f[at + n];
            }
        }
        for (uint32_t c : {0u, total / 3, total / 2, total - 1, uint32_t(rng() % total)}) {
            uint32_t i = 0, sum = 0;
            while (sum + f[i] <= c) sum += f[i++];
            uint32_t cum = ~0u;
            ASSERT_EQ(x86::freq_search(f.data(), c, &cum), i) << m << " " << c;
            ASSERT_EQ(cum, sum);
        }
    }
}

}  // namespace
}  // namespace tessaloom
#endif
