// Byte-level helpers for tests that read fields of a stream or write one by
// hand: little-endian 32-bit fields and the one- or two-byte frequencies of
// the 4x8 table layout (both the library's own definitions, so a test's
// hand-made stream means what the decoder reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "rans8/table8.h"

namespace testsupport {

// The little-endian 32-bit field at s[i .. i + 3].
inline uint32_t u32_at(const std::vector<uint8_t> &s, size_t i) { return tessaloom::load_le32(s.data() + i); }

// Appends v as a little-endian 32-bit field.
inline void put_u32(std::vector<uint8_t> *b, uint32_t v) {
    uint8_t w[4];
    tessaloom::store_le32(w, v);
    for (uint8_t x : w) b->push_back(x);
}

// Appends frequency f (< 2^15) as a 4x8 table writes it.
inline void put_freq(std::vector<uint8_t> *t, uint32_t f) {
    uint8_t w[2];
    const uint8_t *end = tessaloom::table8_put_freq(w, f);
    for (const uint8_t *p = w; p < end; p++) t->push_back(*p);
}

}  // namespace testsupport
