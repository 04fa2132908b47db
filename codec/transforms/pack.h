// Symbol packing: data with at most 16 distinct byte values are stored as
// 1-, 2- or 4-bit codes, 8, 4 or 2 per byte, filled from the least
// significant bit upward.  Codes are assigned in ascending value order.
//
// Metadata: one count byte k (256 written as 0), then the k values when
// 1 <= k <= 16.  k = 1 stores no packed bytes at all; k > 16 leaves the data
// as they are.
#pragma once

#include <cstdint>

namespace tessaloom {

// Packs n >= 1 bytes.  meta must have room for 257 bytes: the count byte and
// all k sorted values are written (only the count byte counts as metadata
// when k > 16).  *meta_len receives the metadata length, *packed_len the
// packed length.  Returns a malloc'd buffer of n + 1 bytes holding the packed
// data (a copy of the input when k > 16), or null when allocation fails.
uint8_t *pack_symbols(const uint8_t *in, uint64_t n, uint8_t *meta, int *meta_len,
                      uint64_t *packed_len);

// pack_symbols() for a caller that already knows which values occur:
// seen[v] is non-zero exactly for the values present in in[0..n).
uint8_t *pack_symbols_with(const uint8_t *in, uint64_t n, const uint8_t seen[256], uint8_t *meta,
                           int *meta_len, uint64_t *packed_len);

// Reads packing metadata from in (avail readable bytes).  map (16 bytes,
// cleared by the caller) receives the values, *per_byte the codes per packed
// byte (0, 1, 2, 4 or 8).  size is the decoded length (not consulted).
// Returns the bytes consumed, or 0 when the metadata are malformed.
uint32_t unpack_meta(const uint8_t *in, uint32_t avail, uint64_t size, uint8_t *map,
                     uint32_t *per_byte);

// Expands packed bytes into out_len bytes at out (per_byte 0: fill with
// map[0]; 1: copy in_len bytes, out_len ignored; 2/4/8: needs
// ceil(out_len / per_byte) input bytes).  Returns out, or null on failure.
uint8_t *unpack_symbols(const uint8_t *in, uint64_t in_len, uint8_t *out, uint64_t out_len,
                        uint32_t per_byte, const uint8_t *map);

}  // namespace tessaloom
