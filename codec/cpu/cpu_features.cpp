#include "cpu/cpu_features.h"

#include <atomic>

#include "common/arch.h"

namespace tessaloom {

namespace {

// The processor's features, queried at the first call and kept as bits (-1
// before that).  They cannot change while the process runs, and the
// identification instruction is slow under a hypervisor that intercepts it:
// on a virtual machine three queries per call took longer than coding a 4 KB
// block.  Threads that ask at once may each query; they store the same bits.
// (A plain atomic, not a function-local static, whose guarded initialisation
// would need the C++ run-time.)
std::atomic<int> cpu_bits{-1};

}  // namespace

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
