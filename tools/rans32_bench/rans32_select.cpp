// Run-time choice of the early 32-way codec's kernels.
#include "rans32_kernels.h"

namespace rans32 {
namespace {

bool g_allow_avx2 = true;

constexpr KernelSet kScalar = {enc_o0_scalar, enc_o1_scalar, dec_o0_scalar, dec_o1_scalar};
#if defined(RANS32_HAVE_AVX2_KERNELS)
constexpr KernelSet kAvx2 = {enc_o0_avx2, enc_o1_avx2, dec_o0_avx2, dec_o1_avx2};
#endif

}  // namespace

bool cpu_has_avx2() {
#if defined(RANS32_HAVE_AVX2_KERNELS)
    // The compiler's processor query (cpuid leaves 1 and 7, and the
    // operating system's register-state flags) asked once.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

bool use_avx2() { return g_allow_avx2 && cpu_has_avx2(); }

void set_avx2(bool allow) { g_allow_avx2 = allow; }

const KernelSet &kernels() {
#if defined(RANS32_HAVE_AVX2_KERNELS)
    if (use_avx2()) return kAvx2;
#endif
    return kScalar;
}

}  // namespace rans32
