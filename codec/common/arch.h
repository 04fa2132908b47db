// The tests for x86 targets, used by every guard around x86 code: the vector
// kernels (rans16/x86, rans32/x86), the SSE2 helpers of the portable codecs
// (range/x86, rans16/x86/slot_fill.h, transforms/x86), the processor query
// (cpu/x86) and their portable stand-ins.  The build system makes the same
// choice of TESSALOOM_X86 from CMAKE_SYSTEM_PROCESSOR (CMakeLists.txt).
#pragma once

// x86, 32- and 64-bit: code compiled for its instruction set by function
// attributes and run only after the processor query (cpu/) has allowed it.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TESSALOOM_X86 1
#endif

// x86-64 alone: 64-bit general registers, so a vector's 64-bit halves leave
// it in one move each (_mm_cvtsi128_si64, _mm_extract_epi64); 32-bit x86
// takes them out 32 bits at a time.
#if defined(__x86_64__) || defined(_M_X64)
#define TESSALOOM_X86_64 1
#endif

// SSE2 in the instruction set the whole build is compiled for: every x86-64
// build (SSE2 is part of x86-64 itself), a 32-bit x86 build only when the
// compiler is told (-msse2; Debian's i686 compiler is not).  Code under this
// guard uses SSE2 with neither a function attribute nor a run-time choice,
// so the processors it runs on are those the rest of the build needs.
#if defined(TESSALOOM_X86) && (defined(__SSE2__) || defined(TESSALOOM_X86_64))
#define TESSALOOM_X86_SSE2 1
#endif
