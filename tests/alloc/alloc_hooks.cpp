// The replacement allocator of the allocation test program (alloc_hooks.h).
#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace allochooks {
std::atomic<size_t> g_largest{0};
volatile bool g_track = false;
volatile size_t g_touched = 0;
volatile bool g_inject = false;
volatile long g_fail_at = -1;
volatile long g_requests = 0;
volatile long g_live = 0;
}  // namespace allochooks

#ifdef TESSALOOM_COUNT_ALLOCATIONS
#include <sys/mman.h>
#include <unistd.h>

using namespace allochooks;

namespace {
void *g_region = nullptr;
size_t g_region_size = 0;

void note(size_t n) {
    size_t cur = g_largest.load(std::memory_order_relaxed);
    while (n > cur && !g_largest.compare_exchange_weak(cur, n, std::memory_order_relaxed)) {
    }
}

// True when this request is the one to fail.
bool fails() {
    if (!g_inject) return false;
    const long k = g_requests;
    g_requests = k + 1;
    return k == g_fail_at;
}
void *obtained(void *p) {
    if (g_inject && p) g_live = g_live + 1;
    return p;
}

void *track(size_t n) {
    void *m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    madvise(m, n, MADV_NOHUGEPAGE);
    g_region = m;
    g_region_size = n;
    return m;
}

void untrack() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), pages = (g_region_size + page - 1) / page;
    std::vector<unsigned char> in_core(pages);
    size_t resident = 0;
    if (mincore(g_region, g_region_size, in_core.data()) == 0)
        for (unsigned char c : in_core) resident += c & 1;
    g_touched = resident * page;
    munmap(g_region, g_region_size);
    g_region = nullptr;
}
}  // namespace

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
    note(n);
    if (fails()) return nullptr;
    if (g_track && !g_region && n >= kTrackFrom) return obtained(track(n));
    return obtained(__libc_malloc(n));
}
void *calloc(size_t k, size_t n) {
    note(k * n);
    if (fails()) return nullptr;
    return obtained(__libc_calloc(k, n));
}
void *realloc(void *p, size_t n) {
    note(n);
    if (fails()) return nullptr;
    if (p && p == g_region) {
        void *q = __libc_malloc(n);
        if (q) {
            std::memcpy(q, p, std::min(n, g_region_size));
            untrack();
        }
        return q;
    }
    void *q = __libc_realloc(p, n);
    return p ? q : obtained(q);
}
void free(void *p) {
    if (g_inject && p) g_live = g_live - 1;
    if (p && p == g_region) {
        untrack();
        return;
    }
    __libc_free(p);
}
void *memalign(size_t a, size_t n) {
    note(n);
    if (fails()) return nullptr;
    return obtained(__libc_memalign(a, n));
}
void *aligned_alloc(size_t a, size_t n) {
    note(n);
    if (fails()) return nullptr;
    return obtained(__libc_memalign(a, n));
}
int posix_memalign(void **p, size_t a, size_t n) {
    note(n);
    if (fails()) return 12;  // ENOMEM
    *p = obtained(__libc_memalign(a, n));
    return *p ? 0 : 12;
}
}
#endif
