// Processor features that decide which 4x16 kernels may run.
//
// The query executes the identification instruction (leaves 0, 1 and 7)
// every time it is called; nothing is cached, so a process sees the same
// answer as a fresh one would.  Only these bits count:
//   leaf 1 ECX: bit 9 SSSE3, bit 19 SSE4.1, bit 23 POPCNT
//   leaf 7 EBX: bit 5 AVX2 (read only when leaf 0 reports 7 or more)
// A highest leaf of 0 or less means no feature at all.  No other check
// (operating-system support for wide registers included) takes part.
#pragma once

namespace tessaloom {

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool popcnt = false;
    bool avx2 = false;
};

// Queries the running processor (all false on non-x86 targets).
CpuFeatures cpu_features_query();

// The instruction sets the vector kernels are compiled for.
inline bool cpu_avx2_capable(const CpuFeatures &f) { return f.popcnt && f.avx2; }
inline bool cpu_sse4_capable(const CpuFeatures &f) { return f.popcnt && f.ssse3 && f.sse41; }

}  // namespace tessaloom
