// Symbol packing.  Both directions work one packed byte at a time through
// 256-entry tables built per call:
//  - the packer maps every byte value to its code and ORs per_byte codes,
//    shifted by their bit position, into one output byte;
//  - the unpacker maps every packed byte to the group of per_byte output
//    bytes it stands for and copies that group out with one fixed-size move.
// Codes fill a packed byte from bit 0 upward, so output byte i comes from
// packed byte i / per_byte at bit (i % per_byte) * (8 / per_byte).
#include "transforms/pack.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"

namespace tessaloom {
namespace {

// Codes per packed byte for k distinct values (0 when k = 1: nothing is
// stored; 1 when k > 16: the data stay as they are).
uint32_t per_byte_for(uint32_t k) {
    if (k <= 1) return 0;
    if (k == 2) return 8;
    if (k <= 4) return 4;
    if (k <= 16) return 2;
    return 1;
}

// Packs n bytes with PB codes of 8 / PB bits each; a last partial byte keeps
// zero bits above its codes.
template <unsigned PB>
void pack_codes(const uint8_t *in, uint64_t n, const uint8_t *code, uint8_t *out) {
    constexpr unsigned bits = 8 / PB;
    const uint64_t full = n / PB;
    for (uint64_t j = 0; j < full; j++) {
        const uint8_t *src = in + j * PB;
        unsigned b = 0;
        for (unsigned i = 0; i < PB; i++) b |= unsigned(code[src[i]]) << (i * bits);
        out[j] = uint8_t(b);
    }
    const unsigned rest = unsigned(n % PB);
    if (rest) {
        const uint8_t *src = in + full * PB;
        unsigned b = 0;
        for (unsigned i = 0; i < rest; i++) b |= unsigned(code[src[i]]) << (i * bits);
        out[full] = uint8_t(b);
    }
}

template <unsigned PB>
void unpack_codes(const uint8_t *in, uint8_t *out, uint64_t out_len, const uint8_t *map) {
    constexpr unsigned bits = 8 / PB;
    constexpr unsigned mask = (1u << bits) - 1;
    // table[b][i] is the value of code i of packed byte b.
    uint8_t table[256][PB];
    for (unsigned b = 0; b < 256; b++)
        for (unsigned i = 0; i < PB; i++) table[b][i] = map[(b >> (i * bits)) & mask];
    const uint64_t full = out_len / PB;
    // A fixed-size copy compiles to one 16-, 32- or 64-bit move.
    for (uint64_t j = 0; j < full; j++) std::memcpy(out + j * PB, table[in[j]], PB);
    const unsigned rest = unsigned(out_len % PB);
    if (rest) std::memcpy(out + full * PB, table[in[full]], rest);
}

}  // namespace

uint8_t *pack_symbols(const uint8_t *in, uint64_t n, uint8_t *meta, int *meta_len,
                      uint64_t *packed_len) {
    uint8_t seen[256] = {};
    for (uint64_t i = 0; i < n; i++) seen[in[i]] = 1;
    return pack_symbols_with(in, n, seen, meta, meta_len, packed_len);
}

uint8_t *pack_symbols_with(const uint8_t *in, uint64_t n, const uint8_t seen[256], uint8_t *meta,
                           int *meta_len, uint64_t *packed_len) {
    uint8_t *out = static_cast<uint8_t *>(alloc_bytes(n + 1));
    if (!out) return nullptr;

    uint8_t code[256] = {};
    uint32_t k = 0;
    for (unsigned v = 0; v < 256; v++) {
        if (!seen[v]) continue;
        code[v] = uint8_t(k);
        meta[1 + k] = uint8_t(v);
        k++;
    }
    meta[0] = uint8_t(k);  // 256 is stored as 0

    switch (per_byte_for(k)) {
    case 0:
        *meta_len = 2;
        *packed_len = 0;
        return out;
    case 1:
        *meta_len = 1;
        if (n) std::memcpy(out, in, n);
        *packed_len = n;
        return out;
    case 8: pack_codes<8>(in, n, code, out); *packed_len = (n + 7) / 8; break;
    case 4: pack_codes<4>(in, n, code, out); *packed_len = (n + 3) / 4; break;
    default: pack_codes<2>(in, n, code, out); *packed_len = (n + 1) / 2; break;
    }
    *meta_len = int(k + 1);
    return out;
}

uint32_t unpack_meta(const uint8_t *in, uint32_t avail, uint64_t /*size*/, uint8_t *map,
                     uint32_t *per_byte) {
    if (avail == 0) return 0;
    const uint32_t c = in[0];
    if (c == 0 || c > 16) {
        *per_byte = 1;
        return 1;
    }
    *per_byte = per_byte_for(c);
    if (avail - 1 < c) return 0;  // fewer values present than announced
    std::memcpy(map, in + 1, c);
    return c + 1;
}

uint8_t *unpack_symbols(const uint8_t *in, uint64_t in_len, uint8_t *out, uint64_t out_len,
                        uint32_t per_byte, const uint8_t *map) {
    switch (per_byte) {
    case 0:
        if (out_len) std::memset(out, map[0], out_len);
        return out;
    case 1:
        if (in_len) std::memcpy(out, in, in_len);
        return out;
    case 2:
    case 4:
    case 8:
        if (in_len < (out_len + per_byte - 1) / per_byte) return nullptr;
        if (per_byte == 2) unpack_codes<2>(in, out, out_len, map);
        else if (per_byte == 4) unpack_codes<4>(in, out, out_len, map);
        else unpack_codes<8>(in, out, out_len, map);
        return out;
    default:
        return nullptr;
    }
}

}  // namespace tessaloom
