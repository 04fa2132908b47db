// Processor features and the kernel selection tables: the tables as pure
// functions of (mask, features), then their vector rows on this processor,
// where under each cpu_mask of interest the container's choice follows the
// tables and every mask gives the same 32-way streams and the same decoded
// bytes.
#include <gtest/gtest.h>

#include "cpu/cpu_features.h"
#include "cpu/select.h"
#include "rans16/kernels.h"
#include "support/rans16_simd.h"
#include "support/test_data.h"
#include "tessaloom/rans16.h"

using namespace tessaloom;

namespace {

CpuFeatures features(bool ssse3, bool sse41, bool popcnt, bool avx2) {
    CpuFeatures f;
    f.ssse3 = ssse3;
    f.sse41 = sse41;
    f.popcnt = popcnt;
    f.avx2 = avx2;
    return f;
}

// The decision from raw identification values.  AVX2 needs the CPUID bit,
// OSXSAVE and both the XMM and YMM state bits of XCR0; without them a
// processor with AVX2 is treated as one without (its AVX2 instructions would
// fault), while the SSE features stand.
TEST(CpuFeatures, DecidedFromIdentificationValues) {
    constexpr uint32_t kSsse3 = 1u << 9, kSse41 = 1u << 19, kPopcnt = 1u << 23, kOsxsave = 1u << 27;
    constexpr uint32_t kAvx2 = 1u << 5;
    constexpr uint32_t kSse = kSsse3 | kSse41 | kPopcnt;
    struct Case {
        const char *what;
        CpuIdentity id;
        bool ssse3, sse41, popcnt, avx2;
    };
    const Case cases[] = {
        {"everything enabled", {7, kSse | kOsxsave, kAvx2, 0x7}, true, true, true, true},
        {"XCR0 with AVX-512 state too", {0xD, kSse | kOsxsave, kAvx2, 0xE7}, true, true, true, true},
        {"no OSXSAVE (XCR0 not readable)", {7, kSse, kAvx2, 0x7}, true, true, true, false},
        {"YMM state off", {7, kSse | kOsxsave, kAvx2, 0x3}, true, true, true, false},
        {"XMM state off", {7, kSse | kOsxsave, kAvx2, 0x5}, true, true, true, false},
        {"XCR0 zero", {7, kSse | kOsxsave, kAvx2, 0}, true, true, true, false},
        {"no AVX2 bit", {7, kSse | kOsxsave, 0, 0x7}, true, true, true, false},
        {"leaf 7 not reported", {6, kSse | kOsxsave, kAvx2, 0x7}, true, true, true, false},
        {"SSSE3 only", {1, kSsse3, 0, 0}, true, false, false, false},
        {"highest leaf 0", {0, kSse | kOsxsave, kAvx2, 0x7}, false, false, false, false},
        {"highest leaf negative", {0x80000000u, kSse | kOsxsave, kAvx2, 0x7}, false, false, false, false},
    };
    for (const Case &c : cases) {
        const CpuFeatures f = cpu_features_from(c.id);
        EXPECT_EQ(f.ssse3, c.ssse3) << c.what;
        EXPECT_EQ(f.sse41, c.sse41) << c.what;
        EXPECT_EQ(f.popcnt, c.popcnt) << c.what;
        EXPECT_EQ(f.avx2, c.avx2) << c.what;
        // The selection follows: no AVX2 kernel without the enabled state.
        EXPECT_EQ(rans16_decoder_variant(true, 0xFFFF, f) == Rans16Variant::avx2, c.avx2 && c.popcnt) << c.what;
        EXPECT_EQ(rans16_encoder_variant(true, 0xFFFF, f) == Rans16Variant::avx2, c.avx2 && c.popcnt) << c.what;
    }
}

TEST(CpuSelect, EncoderTable) {
    const CpuFeatures all = features(true, true, true, true);
    const CpuFeatures no_popcnt = features(true, true, false, true);
    EXPECT_EQ(rans16_encoder_variant(false, 0xFFFF, all), Rans16Variant::x4);
    EXPECT_EQ(rans16_encoder_variant(true, 0xFFFF, all), Rans16Variant::avx2);
    EXPECT_EQ(rans16_encoder_variant(true, CPU_ENC_AVX2, all), Rans16Variant::avx2);
    EXPECT_EQ(rans16_encoder_variant(true, CPU_DEC_SSE4 | CPU_DEC_AVX2, all), Rans16Variant::x32);
    EXPECT_EQ(rans16_encoder_variant(true, 0, all), Rans16Variant::x32);
    EXPECT_EQ(rans16_encoder_variant(true, 0xFFFF, no_popcnt), Rans16Variant::x32);
    EXPECT_EQ(rans16_encoder_variant(true, 0xFFFF, features(true, true, true, false)), Rans16Variant::x32);
}

TEST(CpuSelect, DecoderTable) {
    const CpuFeatures all = features(true, true, true, true);
    const CpuFeatures sse4_only = features(true, true, true, false);
    struct Case {
        bool wide;
        int mask;
        CpuFeatures cpu;
        Rans16Variant want;
    };
    const Case cases[] = {
        {false, 0xFFFF, all, Rans16Variant::x4},
        {true, 0xFFFF, all, Rans16Variant::avx2},
        {true, CPU_DEC_SSE4, all, Rans16Variant::sse4},
        {true, CPU_ENC_AVX2, all, Rans16Variant::x32},
        {true, 0, all, Rans16Variant::x32},
        {true, 0xFFFF, sse4_only, Rans16Variant::sse4},
        {true, CPU_DEC_AVX2, sse4_only, Rans16Variant::x32},
        {true, 0xFFFF, features(true, true, false, true), Rans16Variant::x32},   // no POPCNT
        {true, 0xFFFF, features(false, true, true, false), Rans16Variant::x32},  // no SSSE3
        {true, 0xFFFF, features(true, false, true, false), Rans16Variant::x32},  // no SSE4.1
        {true, 0x00FF, all, Rans16Variant::x32},  // other bits have no effect
    };
    for (const Case &c : cases) EXPECT_EQ(rans16_decoder_variant(c.wide, c.mask, c.cpu), c.want) << c.mask;
}

TEST(CpuSelect, FourWayStreamsAlwaysUseTheFourWayKernels) {
    for (int mask : {0, 0xFFFF}) {
        rans16_set_cpu(mask);
        EXPECT_EQ(rans16_select_encoder(0, false), &rans16_enc_o0_x4);
        EXPECT_EQ(rans16_select_encoder(1, false), &rans16_enc_o1_x4);
        EXPECT_EQ(rans16_select_decoder(0, false), &rans16_dec_o0_x4);
        EXPECT_EQ(rans16_select_decoder(1, false), &rans16_dec_o1_x4);
    }
    rans16_set_cpu(0xFFFF);
}

TEST(CpuSelect, MaskZeroSelectsTheScalar32WayKernels) {
    rans16_set_cpu(0);
    EXPECT_EQ(cpu_mask.load(), 0);
    EXPECT_EQ(rans16_select_encoder(0, true), &rans16_enc_o0_x32);
    EXPECT_EQ(rans16_select_encoder(1, true), &rans16_enc_o1_x32);
    EXPECT_EQ(rans16_select_decoder(0, true), &rans16_dec_o0_x32);
    EXPECT_EQ(rans16_select_decoder(1, true), &rans16_dec_o1_x32);
    rans16_set_cpu(0xFFFF);
    EXPECT_EQ(cpu_mask.load(), 0xFFFF);
}

// The selection on this machine agrees with its features, and whatever the
// variant, the kernel named for it is one of that order and width.
TEST(CpuSelect, ThisProcessor) {
    const CpuFeatures f = cpu_features_query();
    EXPECT_EQ(rans16_select_encoder(1, true),
              rans16_encoder_kernel(1, rans16_encoder_variant(true, 0xFFFF, f)));
    EXPECT_EQ(rans16_select_decoder(0, true),
              rans16_decoder_kernel(0, rans16_decoder_variant(true, 0xFFFF, f)));
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // The compiler runtime's own reading of the same bits.
    EXPECT_EQ(f.ssse3, bool(__builtin_cpu_supports("ssse3")));
    EXPECT_EQ(f.sse41, bool(__builtin_cpu_supports("sse4.1")));
    EXPECT_EQ(f.popcnt, bool(__builtin_cpu_supports("popcnt")));
    // The runtime, too, counts AVX2 only where the OS has enabled the YMM state.
    EXPECT_EQ(f.avx2, bool(__builtin_cpu_supports("avx2")));
#else
    // No x86 processor query: no vector feature, the scalar kernels everywhere.
    EXPECT_FALSE(f.ssse3 || f.sse41 || f.popcnt || f.avx2);
    EXPECT_EQ(rans16_select_encoder(0, true), &rans16_enc_o0_x32);
    EXPECT_EQ(rans16_select_decoder(1, true), &rans16_dec_o1_x32);
#endif
    RecordProperty("avx2", cpu_avx2_capable(f));
    RecordProperty("sse4", cpu_sse4_capable(f));
}

}  // namespace

// ---------------------------------------------------------------- vector rows

namespace {

using namespace simdtest;

const int kMasks[] = {0, 0x2, 0x100, 0x200, 0x300, 0xFFFF};

// Restores the default mask however a test ends.
struct MaskGuard {
    ~MaskGuard() { rans16_set_cpu(0xFFFF); }
};

TEST(Rans16SimdSelect, MasksPickTheKernelsOfTheTables) {
    MaskGuard guard;
    const CpuFeatures f = cpu_features_query();
    const bool avx2 = cpu_avx2_capable(f), sse4 = cpu_sse4_capable(f);
    for (int mask : kMasks) {
        rans16_set_cpu(mask);
        const bool enc_avx2 = avx2 && (mask & CPU_ENC_AVX2);
        const bool dec_avx2 = avx2 && (mask & CPU_DEC_AVX2);
        const bool dec_sse4 = !dec_avx2 && sse4 && (mask & CPU_DEC_SSE4);
        SCOPED_TRACE(mask);
        EXPECT_EQ(rans16_select_encoder(0, true), enc_avx2 ? &rans16_enc_o0_avx2 : &rans16_enc_o0_x32);
        EXPECT_EQ(rans16_select_encoder(1, true), enc_avx2 ? &rans16_enc_o1_avx2 : &rans16_enc_o1_x32);
        EXPECT_EQ(rans16_select_decoder(0, true), dec_avx2   ? &rans16_dec_o0_avx2
                                                  : dec_sse4 ? &rans16_dec_o0_sse4
                                                             : &rans16_dec_o0_x32);
        EXPECT_EQ(rans16_select_decoder(1, true), dec_avx2   ? &rans16_dec_o1_avx2
                                                  : dec_sse4 ? &rans16_dec_o1_sse4
                                                             : &rans16_dec_o1_x32);
        // 4-way streams never take a vector kernel.
        EXPECT_EQ(rans16_select_decoder(1, false), &rans16_dec_o1_x4);
    }
    // The vector rows name the vector kernels whatever the processor.
    EXPECT_EQ(rans16_encoder_kernel(0, Rans16Variant::avx2), &rans16_enc_o0_avx2);
    EXPECT_EQ(rans16_encoder_kernel(1, Rans16Variant::avx2), &rans16_enc_o1_avx2);
    EXPECT_EQ(rans16_decoder_kernel(0, Rans16Variant::sse4), &rans16_dec_o0_sse4);
    EXPECT_EQ(rans16_decoder_kernel(1, Rans16Variant::sse4), &rans16_dec_o1_sse4);
    EXPECT_EQ(rans16_decoder_kernel(0, Rans16Variant::avx2), &rans16_dec_o0_avx2);
    EXPECT_EQ(rans16_decoder_kernel(1, Rans16Variant::avx2), &rans16_dec_o1_avx2);
}

// Blocks written by the kernels selected under every mask are identical,
// and each decodes under every mask to the input.
TEST(Rans16SimdSelect, EveryMaskGivesTheSameBlocksAndBytes) {
    MaskGuard guard;
    const Bytes inputs[] = {testsupport::markov_bytes(200000, 3), testsupport::skewed_bytes(70001, 4)};
    for (const Bytes &in : inputs) {
        for (int order : {0, 1}) {
            SCOPED_TRACE(order);
            const Bytes want = encode(order ? rans16_enc_o1_x32 : rans16_enc_o0_x32, in);
            ASSERT_FALSE(want.empty());
            for (int mask : kMasks) {
                rans16_set_cpu(mask);
                EXPECT_TRUE(encode(rans16_select_encoder(order, true), in) == want) << "mask " << mask;
                Bytes back;
                ASSERT_TRUE(decode(rans16_select_decoder(order, true), want, in.size(), &back)) << mask;
                EXPECT_TRUE(back == in) << "mask " << mask;
            }
        }
    }
}

}  // namespace
