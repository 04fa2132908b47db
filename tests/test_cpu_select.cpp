// Processor features and the kernel selection tables.
#include <gtest/gtest.h>

#include "cpu/cpu_features.h"
#include "cpu/select.h"
#include "tessaloom/rans16.h"
#include "tessaloom/rans16_kernels.h"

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
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(f.avx2);  // the runtime also asks the OS; the query does not
    }
#endif
    RecordProperty("avx2", cpu_avx2_capable(f));
    RecordProperty("sse4", cpu_sse4_capable(f));
}

}  // namespace
