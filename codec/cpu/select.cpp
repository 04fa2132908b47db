#include "cpu/select.h"

#include "rans16/kernels.h"
#include "tessaloom/rans16.h"

namespace tessaloom {

std::atomic<int> cpu_mask{0xFFFF};

namespace {

// The processor's features, queried at the first selection and kept as
// bits (-1 before that).  They cannot change while the process runs, and
// the identification instruction is slow under a hypervisor that intercepts
// it: on a virtual machine three queries per call took longer than coding a
// 4 KB block.  Threads that select at once may each query; they store the
// same bits.  (A plain atomic, not a function-local static, whose guarded
// initialisation would need the C++ run-time.)
std::atomic<int> cpu_bits{-1};

CpuFeatures cpu_features_once() {
    int bits = cpu_bits.load(std::memory_order_relaxed);
    if (bits < 0) {
        const CpuFeatures f = cpu_features_query();
        bits = int(f.ssse3) | int(f.sse41) << 1 | int(f.popcnt) << 2 | int(f.avx2) << 3;
        cpu_bits.store(bits, std::memory_order_relaxed);
    }
    CpuFeatures f;
    f.ssse3 = bits & 1;
    f.sse41 = (bits >> 1) & 1;
    f.popcnt = (bits >> 2) & 1;
    f.avx2 = (bits >> 3) & 1;
    return f;
}

}  // namespace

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
