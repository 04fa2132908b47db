// The vector rows of the kernel selection: under each cpu_mask of interest
// the container's choice follows the selection tables on this processor,
// and every mask gives the same 32-way streams and the same decoded bytes.
#include <gtest/gtest.h>

#include "cpu/cpu_features.h"
#include "cpu/select.h"
#include "rans16/kernels.h"
#include "support/test_data.h"
#include "tessaloom/rans16.h"
#include "support/rans16_simd.h"

using namespace tessaloom;
using namespace simdtest;

namespace {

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
