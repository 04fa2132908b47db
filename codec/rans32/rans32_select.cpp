// Run-time choice of the early 32-way codec's kernels.
#include "rans32/rans32_kernels.h"

#include "cpu/cpu_features.h"

namespace rans32 {
namespace {

bool g_allow_avx2 = true;

}  // namespace

bool cpu_has_avx2() {
#if defined(RANS32_HAVE_AVX2_KERNELS)
    // The library's processor query (CPUID, and XCR0 for the AVX state), asked once:
    // the kernels need AVX2 and POPCNT.
    static const bool has = tessaloom::cpu_avx2_capable(tessaloom::cpu_features_query());
    return has;
#else
    return false;
#endif
}

bool use_avx2() { return g_allow_avx2 && cpu_has_avx2(); }

void set_avx2(bool allow) { g_allow_avx2 = allow; }

const KernelSet &kernels() {
#if defined(RANS32_HAVE_AVX2_KERNELS)
    if (use_avx2()) return kAvx2Kernels;
#endif
    return kScalarKernels;
}

}  // namespace rans32
