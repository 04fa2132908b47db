// Per-function instruction-set attributes of the x86 kernels.
//
// No file of the library is compiled with -mavx2 or -msse4.1: each vector
// function names its own target, so one build runs on every x86-64 processor
// and the container picks a kernel only after asking the processor (see
// cpu/).  Helpers that vector functions call are forced inline with the same
// target, since a function with a wider target cannot be called out of line
// from a narrower one.
//
// Windows x64 note: GCC cannot realign the stack beyond 16 bytes there, yet it
// spills 256-bit values with aligned moves.  The AVX2 loops therefore keep
// every 256-bit value in registers: the hot loops live in one function that
// makes no calls while lanes are live, take their states from and return them
// to plain uint32_t arrays, and never declare arrays of 256-bit vectors.
#pragma once

#include "common/arch.h"

#ifdef TESSALOOM_X86
#include <immintrin.h>
#endif

#define TL_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#define TL_TARGET_SSE4 __attribute__((target("sse4.1,ssse3,popcnt")))
#define TL_INLINE_AVX2 static inline __attribute__((always_inline, target("avx2,popcnt")))
#define TL_INLINE_SSE4 static inline __attribute__((always_inline, target("sse4.1,ssse3,popcnt")))
#define TL_NOINLINE __attribute__((noinline))
// SSE2 helpers called from the kernels' portable frames: inlined on x86-64,
// where SSE2 is part of the base instruction set; 32-bit x86 builds do not
// assume it, so there the helper is compiled for SSE2 and called out of line
// (only from kernels that run on processors with SSE4.1 or AVX2).
#ifdef TESSALOOM_X86_64
#define TL_INLINE_SSE2 static inline __attribute__((always_inline))
#else
#define TL_INLINE_SSE2 static inline __attribute__((target("sse2")))
#endif

#ifdef TESSALOOM_X86
#include <cstdint>

namespace tessaloom::x86 {

// Vector constants live in read-only memory and are loaded where used, not
// built from general registers: the register allocator can then reload one
// from its home instead of spilling it to the stack (see the note above).
struct alignas(32) Splat8 {
    uint32_t v[8];
};
constexpr Splat8 splat8(uint32_t x) { return Splat8{{x, x, x, x, x, x, x, x}}; }
inline constexpr Splat8 kLanes7FFF = splat8(0x7FFF);
inline constexpr Splat8 kLanesFFF = splat8(0xFFF);
inline constexpr Splat8 kLanes3FF = splat8(0x3FF);
inline constexpr Splat8 kLanesFF = splat8(0xFF);
inline constexpr Splat8 kLanesFFFF = splat8(0xFFFF);
inline constexpr Splat8 kLanes1 = splat8(1);
inline constexpr Splat8 kLanes32 = splat8(32);

#define TL_SPLAT(k) _mm256_loadu_si256(reinterpret_cast<const __m256i *>((k).v))

}  // namespace tessaloom::x86
#endif
