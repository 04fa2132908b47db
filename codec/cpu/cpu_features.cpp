#include "cpu/cpu_features.h"

#include "common/arch.h"

namespace tessaloom {

CpuFeatures cpu_features_from(const CpuIdentity &id) {
    CpuFeatures f;
    if (int32_t(id.highest_leaf) <= 0) return f;
    f.ssse3 = (id.leaf1_ecx >> 9) & 1;
    f.sse41 = (id.leaf1_ecx >> 19) & 1;
    f.popcnt = (id.leaf1_ecx >> 23) & 1;
    const bool osxsave = (id.leaf1_ecx >> 27) & 1;
    const bool ymm_state = osxsave && (id.xcr0 & 0x6) == 0x6;  // XMM and YMM enabled
    f.avx2 = id.highest_leaf >= 7 && ((id.leaf7_ebx >> 5) & 1) && ymm_state;
    return f;
}

#ifndef TESSALOOM_X86
// No identification instruction to ask (cpu/x86/cpu_query.cpp has the x86
// one): no vector feature.
CpuFeatures cpu_features_query() { return CpuFeatures{}; }
#endif

}  // namespace tessaloom
