#include "cpu/cpu_features.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TESSALOOM_X86 1
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace tessaloom {

namespace {

#ifdef TESSALOOM_X86
// eax, ebx, ecx, edx of leaf/sub-leaf.
void cpuid(uint32_t leaf, uint32_t sub, uint32_t r[4]) {
#if defined(_MSC_VER) && !defined(__clang__)
    int regs[4];
    __cpuidex(regs, int(leaf), int(sub));
    for (int i = 0; i < 4; i++) r[i] = uint32_t(regs[i]);
#else
    __cpuid_count(leaf, sub, r[0], r[1], r[2], r[3]);
#endif
}
#endif

}  // namespace

CpuFeatures cpu_features_query() {
    CpuFeatures f;
#ifdef TESSALOOM_X86
    uint32_t r[4];
    cpuid(0, 0, r);
    const int32_t highest = int32_t(r[0]);
    if (highest <= 0) return f;
    cpuid(1, 0, r);
    f.ssse3 = (r[2] >> 9) & 1;
    f.sse41 = (r[2] >> 19) & 1;
    f.popcnt = (r[2] >> 23) & 1;
    if (highest >= 7) {
        cpuid(7, 0, r);
        f.avx2 = (r[1] >> 5) & 1;
    }
#endif
    return f;
}

}  // namespace tessaloom
