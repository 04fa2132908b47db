#include "cpu/select.h"

#include "rans16/kernels.h"
#include "tessaloom/rans16.h"

namespace tessaloom {

std::atomic<int> cpu_mask{0xFFFF};

Rans16Variant rans16_encoder_variant(bool wide, int mask, const CpuFeatures &cpu) {
    if (!wide) return Rans16Variant::x4;
    if (cpu_avx2_capable(cpu) && (mask & CPU_ENC_AVX2)) return Rans16Variant::avx2;
    return Rans16Variant::x32;
}

Rans16Variant rans16_decoder_variant(bool wide, int mask, const CpuFeatures &cpu) {
    if (!wide) return Rans16Variant::x4;
    if ((mask & CPU_DEC_AVX2) && cpu_avx2_capable(cpu)) return Rans16Variant::avx2;
    if ((mask & CPU_DEC_SSE4) && cpu_sse4_capable(cpu)) return Rans16Variant::sse4;
    return Rans16Variant::x32;
}

Rans16EncodeKernel rans16_encoder_kernel(int order, Rans16Variant v) {
    const bool o1 = order & 1;
    switch (v) {
    case Rans16Variant::x4:
        return o1 ? rans16_enc_o1_x4 : rans16_enc_o0_x4;
    case Rans16Variant::avx2:
        return o1 ? rans16_enc_o1_avx2 : rans16_enc_o0_avx2;
    case Rans16Variant::x32:
    case Rans16Variant::sse4:  // no SSE4.1 encoders; never selected
        break;
    }
    return o1 ? rans16_enc_o1_x32 : rans16_enc_o0_x32;
}

Rans16DecodeKernel rans16_decoder_kernel(int order, Rans16Variant v) {
    const bool o1 = order & 1;
    switch (v) {
    case Rans16Variant::x4:
        return o1 ? rans16_dec_o1_x4 : rans16_dec_o0_x4;
    case Rans16Variant::avx2:
        return o1 ? rans16_dec_o1_avx2 : rans16_dec_o0_avx2;
    case Rans16Variant::sse4:
        return o1 ? rans16_dec_o1_sse4 : rans16_dec_o0_sse4;
    case Rans16Variant::x32:
        break;
    }
    return o1 ? rans16_dec_o1_x32 : rans16_dec_o0_x32;
}

Rans16EncodeKernel rans16_select_encoder(int order, bool wide) {
    const int mask = cpu_mask.load(std::memory_order_relaxed);
    return rans16_encoder_kernel(order, rans16_encoder_variant(wide, mask, cpu_features_once()));
}

Rans16DecodeKernel rans16_select_decoder(int order, bool wide) {
    const int mask = cpu_mask.load(std::memory_order_relaxed);
    return rans16_decoder_kernel(order, rans16_decoder_variant(wide, mask, cpu_features_once()));
}

}  // namespace tessaloom

void rans16_set_cpu(int mask) { tessaloom::cpu_mask.store(mask, std::memory_order_relaxed); }
