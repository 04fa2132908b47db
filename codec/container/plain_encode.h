// Writers of the pieces that the plain (non-striped) streams of both
// containers, 4x16 and adaptive arithmetic, share byte for byte:
//   head      flags | decoded length (varint), the length left out under
//             FLAG_NOSIZE
//   stored    FLAG_CAT | length | the data as they are
//   packing   k | the k values when k <= 16 | P, the packed length
//             (transforms/pack.h; k = 256 is written 0)
// Each writer checks every field against the capacity it is given and fails
// rather than leave a field out or write past it.  Positions are 64-bit:
// a position never exceeds the capacity (below 2^32) and no field is longer
// than 2^32 bytes, so "position + field" cannot wrap.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tessaloom {

// Writes the flags byte and, unless it holds FLAG_NOSIZE, the length at out,
// and sets *h past them.  False when they do not fit in cap bytes.
bool stream_head_put(uint8_t *out, uint64_t cap, uint8_t flags, uint32_t length, uint64_t *h);

// The stored stream of the in_size bytes at in: its flags byte is FLAG_CAT
// alone whatever else was asked, and its length is always written.  Writes
// nothing and returns false when the stream does not fit in cap bytes.
bool stored_encode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint64_t cap,
                   uint32_t *out_size);

// The outcome of a packing request; it owns the packed bytes.
struct PackingSection {
    uint8_t *packed = nullptr;  // the data that follow the section; null: packing dropped
    uint64_t packed_len = 0;    // P
    uint32_t p_bytes = 0;       // bytes of P's varint
    bool copy = false;          // all 256 values occur: the packed bytes are the input
    PackingSection() = default;
    PackingSection(const PackingSection &) = delete;
    PackingSection &operator=(const PackingSection &) = delete;
    ~PackingSection() { std::free(packed); }
};

// Packs the n bytes at in and writes their packing section at out + *h (cap
// bytes at out in all); seen, when given, marks the values that occur, as
// pack_symbols_with() takes it.  Packing is dropped (FLAG_PACK cleared in
// out[0], nothing written, s->packed null) when there is nothing to pack,
// when 17 to 255 values occur, or when the packed copy cannot be allocated;
// otherwise the section is written, *h moves past it and s describes the
// packed bytes.  False only when the section does not fit.
bool packing_section_put(const uint8_t *in, uint32_t n, const uint8_t *seen, uint8_t *out,
                         uint64_t cap, uint64_t *h, PackingSection *s);

}  // namespace tessaloom
