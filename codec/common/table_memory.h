// Zeroed memory for a large model table that is read at random.
//
// A context table of tens of megabytes is touched at a random place for
// almost every symbol coded.  In pages of 4 KiB each such touch also misses
// the processor's address translation buffers, which then walk the page
// tables: on the FASTQ base models that walk costs as much as the cache
// miss itself.  Where the system offers transparent huge pages (Linux's
// madvise), a table of TABLE_HUGE_PAGE bytes or more is therefore placed on
// a TABLE_HUGE_PAGE boundary, rounded up to whole huge pages, and the
// kernel asked to back it with them; if it will not, the table works as
// before, only slower.  Elsewhere, and for small tables, it is plain
// calloc.
//
// The memory is zeroed here rather than taken zeroed from calloc: calloc
// cannot align it, and once a process has freed a large block the C
// library may serve the next one from its heap, already touched in small
// pages; aligned_alloc and the advice before the zeroing get huge pages
// every time.
//
// Every table starts on a TABLE_ALIGN boundary, so that a group of
// contexts never straddles two cache lines.  The memory comes from the C
// allocator (aligned_alloc; _aligned_malloc on Windows, whose C library
// lacks it) and is freed with table_free.
#pragma once

#include <cstdint>

namespace tessaloom {

inline constexpr uint64_t TABLE_HUGE_PAGE = uint64_t(2) << 20;
inline constexpr uint64_t TABLE_ALIGN = 128;

// `bytes` zeroed bytes (rounded up to TABLE_ALIGN, or to TABLE_HUGE_PAGE
// where huge pages are asked for), aligned to TABLE_ALIGN; null when memory
// is short or the count does not fit in size_t.
void *table_alloc(uint64_t bytes);
void table_free(void *p);

}  // namespace tessaloom
