// The one test for x86 targets (32- and 64-bit), used by every guard around
// x86 code: the vector kernels (rans16/x86, rans32/rans32_avx2*), the
// processor query (cpu/x86) and their portable stand-ins.  The build system
// makes the same choice from CMAKE_SYSTEM_PROCESSOR (CMakeLists.txt).
#pragma once

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TESSALOOM_X86 1
#endif
