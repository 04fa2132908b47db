// Run-time choice of the early 32-way codec's kernels (the table in
// rans32_kernels.h).
#include "common/arch.h"
#include "cpu/cpu_features.h"
#include "cpu/select.h"
#include "rans32/rans32_kernels.h"
#include "tessaloom/rans16.h"

namespace rans32 {

Variant encoder_variant(int mask, const tessaloom::CpuFeatures &cpu) {
    return (mask & CPU_ENC_AVX2) && tessaloom::cpu_avx2_capable(cpu) ? Variant::avx2 : Variant::scalar;
}

Variant decoder_variant(int mask, const tessaloom::CpuFeatures &cpu) {
    return (mask & CPU_DEC_AVX2) && tessaloom::cpu_avx2_capable(cpu) ? Variant::avx2 : Variant::scalar;
}

const KernelSet &kernels_of(Variant v) {
#ifdef TESSALOOM_X86
    if (v == Variant::avx2) return kAvx2Kernels;
#else
    (void)v;
#endif
    return kScalarKernels;
}

const KernelSet &encoder_kernels() {
    const int mask = tessaloom::cpu_mask.load(std::memory_order_relaxed);
    return kernels_of(encoder_variant(mask, tessaloom::cpu_features_once()));
}

const KernelSet &decoder_kernels() {
    const int mask = tessaloom::cpu_mask.load(std::memory_order_relaxed);
    return kernels_of(decoder_variant(mask, tessaloom::cpu_features_once()));
}

bool cpu_has_avx2() { return tessaloom::cpu_avx2_capable(tessaloom::cpu_features_once()); }

}  // namespace rans32
