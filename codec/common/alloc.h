// Allocation of a byte count computed in 64 bits.
//
// Sizes derived from 32-bit lengths (n + 257, 2n, ...) are computed in
// uint64_t so that they never wrap; on a target whose size_t has 32 bits,
// passing such a count to malloc() would silently cut it to its low 32 bits
// and give a buffer smaller than the one asked for.  This refuses (null)
// instead whenever the count does not fit in size_t.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tessaloom {

inline bool fits_size_t(uint64_t n) { return n <= uint64_t(SIZE_MAX); }

// malloc(n) for n that fits in size_t, else null; n = 0 asks for 1 byte, so
// a success is never null.
inline void *alloc_bytes(uint64_t n) {
    if (!fits_size_t(n)) return nullptr;
    return std::malloc(n ? size_t(n) : 1);
}

}  // namespace tessaloom
