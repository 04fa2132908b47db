// The processor query on x86 (32- and 64-bit): CPUID leaves 0, 1 and 7 and,
// with OSXSAVE, XCR0 through XGETBV; cpu_features_from decides.
#include "cpu/cpu_features.h"

#include "common/arch.h"

#ifdef TESSALOOM_X86

#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace tessaloom {

namespace {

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

// XCR0; only to be executed when CPUID reports OSXSAVE.  Inline assembly
// rather than _xgetbv, which GCC offers only to functions compiled for XSAVE.
uint64_t xgetbv0() {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return uint64_t(hi) << 32 | lo;
#endif
}

}  // namespace

CpuFeatures cpu_features_query() {
    CpuIdentity id;
    uint32_t r[4];
    cpuid(0, 0, r);
    id.highest_leaf = r[0];
    if (int32_t(id.highest_leaf) <= 0) return cpu_features_from(id);
    cpuid(1, 0, r);
    id.leaf1_ecx = r[2];
    if (id.highest_leaf >= 7) {
        cpuid(7, 0, r);
        id.leaf7_ebx = r[1];
    }
    if ((id.leaf1_ecx >> 27) & 1) id.xcr0 = xgetbv0();
    return cpu_features_from(id);
}

}  // namespace tessaloom

#endif
