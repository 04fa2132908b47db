// Allocation of large model tables (table_memory.h).
#include "common/table_memory.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"

#if defined(_WIN32)
#include <malloc.h>
#elif defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaloom {

namespace {

uint64_t round_up(uint64_t n, uint64_t to) { return (n + to - 1) & ~(to - 1); }

void *aligned_zeroed(uint64_t align, uint64_t bytes) {
    if (!fits_size_t(bytes)) return nullptr;
#if defined(_WIN32)
    void *p = _aligned_malloc(size_t(bytes), size_t(align));
#else
    void *p = std::aligned_alloc(size_t(align), size_t(bytes));
#endif
    if (p) std::memset(p, 0, size_t(bytes));
    return p;
}

}  // namespace

void *table_alloc(uint64_t bytes) {
    if (bytes > UINT64_MAX - TABLE_HUGE_PAGE) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= TABLE_HUGE_PAGE) {
        const uint64_t rounded = round_up(bytes, TABLE_HUGE_PAGE);
        if (!fits_size_t(rounded)) return nullptr;
        void *p = std::aligned_alloc(size_t(TABLE_HUGE_PAGE), size_t(rounded));
        if (!p) return nullptr;
        // Advice only, given before the first touch so that the zeroing
        // already faults in huge pages; a refusal leaves ordinary pages,
        // which work too.
        (void)madvise(p, size_t(rounded), MADV_HUGEPAGE);
        std::memset(p, 0, size_t(rounded));
        return p;
    }
#endif
    return aligned_zeroed(TABLE_ALIGN, round_up(bytes ? bytes : 1, TABLE_ALIGN));
}

void table_free(void *p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace tessaloom
