// The allocator of the allocation test program: glibc's documented
// replacement set (malloc, calloc, realloc, free and the aligned forms),
// each forwarding to glibc's own allocator, with three instruments the
// tests switch on around the call they examine.  Only with glibc and
// without a sanitizer, which brings its own allocator
// (TESSALOOM_COUNT_ALLOCATIONS says whether they are in force).
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TESSALOOM_FOREIGN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALOOM_FOREIGN_ALLOCATOR 1
#endif
#if defined(__GLIBC__) && !defined(TESSALOOM_FOREIGN_ALLOCATOR)
#define TESSALOOM_COUNT_ALLOCATIONS 1
#endif

namespace allochooks {

// The largest single request since it was last set to 0.
extern std::atomic<size_t> g_largest;

// While g_track is set, the first request of at least kTrackFrom bytes is
// served by a mapping of its own, whose pages exist only once written; its
// release counts them (g_touched, in bytes) before unmapping.  So a test
// sees how much of an output a refused decoder wrote.  One such region at a
// time; the calls under test run on this thread only.
constexpr size_t kTrackFrom = size_t(1) << 20;
extern volatile bool g_track;
extern volatile size_t g_touched;

// While g_inject is set, requests are counted (g_requests) and the one with
// index g_fail_at fails (returns null); g_live counts the blocks obtained
// less the blocks released meanwhile, so a call that releases what it
// allocated leaves it unchanged.  Single thread only.  Volatile: the
// compiler treats malloc and free as built-ins that read no user data, and
// would otherwise drop a store made just around one of them.
extern volatile bool g_inject;
extern volatile long g_fail_at;
extern volatile long g_requests;
extern volatile long g_live;

}  // namespace allochooks
