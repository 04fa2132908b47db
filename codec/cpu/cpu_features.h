// Processor features that decide which 4x16 kernels may run.
//
// The query executes the identification instruction (leaves 0, 1 and 7)
// and, when the operating system has enabled XSAVE, reads the extended
// control register XCR0, every time it is called; nothing is cached, so a
// process sees the same answer as a fresh one would.  Only these bits count:
//   leaf 1 ECX: bit 9 SSSE3, bit 19 SSE4.1, bit 23 POPCNT, bit 27 OSXSAVE
//   leaf 7 EBX: bit 5 AVX2 (read only when leaf 0 reports 7 or more)
//   XCR0:       bit 1 XMM state, bit 2 YMM state (read only with OSXSAVE)
// A highest leaf of 0 or less means no feature at all.  AVX2 counts only
// when OSXSAVE is set and XCR0 has both bits: the processor may have AVX2
// while the kernel or hypervisor has not enabled the 256-bit register state,
// and an AVX2 instruction then faults.  SSE state needs no such check (every
// x86-64 system, and every 32-bit one that runs SSE code at all, saves it).
//
// On targets other than x86 the query reports no feature, so every selection
// takes the scalar kernels; the x86 code (cpu/x86/) is not built there.
#pragma once

#include <cstdint>

namespace tessaloom {

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool popcnt = false;
    bool avx2 = false;
};

// The raw identification values the features are decided from.  xcr0 is
// only meaningful when leaf 1 ECX has OSXSAVE (XGETBV faults otherwise);
// the query leaves it 0 then.
struct CpuIdentity {
    uint32_t highest_leaf = 0;  // leaf 0 EAX
    uint32_t leaf1_ecx = 0;
    uint32_t leaf7_ebx = 0;     // 0 unless highest_leaf >= 7
    uint64_t xcr0 = 0;
};

// The decision from raw values (pure; any target).
CpuFeatures cpu_features_from(const CpuIdentity &id);

// Queries the running processor (all false on non-x86 targets).
CpuFeatures cpu_features_query();

// The query's answer, asked at the first call of the process and kept: what
// the kernel selections of both codecs read (cpu/select.cpp,
// rans32/rans32_select.cpp).  Safe from any thread.
CpuFeatures cpu_features_once();

// The instruction sets the vector kernels are compiled for.
inline bool cpu_avx2_capable(const CpuFeatures &f) { return f.popcnt && f.avx2; }
inline bool cpu_sse4_capable(const CpuFeatures &f) { return f.popcnt && f.ssse3 && f.sse41; }

}  // namespace tessaloom
