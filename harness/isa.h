// Which kernel families this processor can run, asked of the processor
// itself through the compiler's query (not of the library under test, whose
// own choice is what some benchmarks measure and what the fuzzers check the
// kernels against).  Header-only: the benchmarks are programs of their own.
#pragma once

namespace harness {

enum class Isa { scalar, sse4, avx2 };

inline bool cpu_has(Isa isa) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    switch (isa) {
    case Isa::scalar: return true;
    case Isa::sse4:
        return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3") &&
               __builtin_cpu_supports("popcnt");
    case Isa::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    return isa == Isa::scalar;
#endif
}

}  // namespace harness
