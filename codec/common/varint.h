// Variable-length unsigned 32-bit integers.
//
// A value is cut into 7-bit groups, most significant group first, leading
// zero groups omitted; every byte but the last has bit 7 set.  0 is the single
// byte 00, 2^32-1 is 8F FF FF FF 7F.
//
// Each operation has a fast straight-line form, taken whenever the bound is
// null or far enough away that no byte of the widest form can reach it, and a
// checked form otherwise; the bound is tested once per call, never per byte.
#pragma once

#include <cstdint>
#include <cstddef>

namespace tessaloom {

// The longest encoding: 32 bits in 7-bit groups.
inline constexpr int VARINT_MAX_BYTES = 5;

// Number of bytes the encoding of v takes (1 to VARINT_MAX_BYTES).
inline int varint_size_u32(uint32_t v) {
    return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : v < (1u << 28) ? 4 : 5;
}

// Writes v at dst; end is the first byte that must not be touched, or null.
// Returns the bytes written, or 0 (and writes nothing) when they do not fit.
inline int varint_put_u32(uint8_t *dst, const uint8_t *end, uint32_t v) {
    if (end && end - dst < VARINT_MAX_BYTES) {
        if (end <= dst || varint_size_u32(v) > end - dst) return 0;
    }
    uint8_t *p = dst;
    if (v >= (1u << 28)) *p++ = uint8_t(0x80 | (v >> 28));
    if (v >= (1u << 21)) *p++ = uint8_t(0x80 | ((v >> 21) & 0x7F));
    if (v >= (1u << 14)) *p++ = uint8_t(0x80 | ((v >> 14) & 0x7F));
    if (v >= (1u << 7))  *p++ = uint8_t(0x80 | ((v >> 7) & 0x7F));
    *p++ = uint8_t(v & 0x7F);
    return int(p - dst);
}

// Reads a value at src; end is the first byte that must not be read, or null.
// Returns the bytes consumed (0 only when src is already at end, with *v = 0).
//
// Fast form (end null or more than 5 bytes left): stops after the first byte
// with bit 7 clear or after the sixth byte, whose bit 7 is not examined; bits
// shifted above bit 31 are lost.  Checked form: stops at a byte with bit 7
// clear or at end, returning what was accumulated even if unterminated.
inline int varint_get_u32(const uint8_t *src, const uint8_t *end, uint32_t *v) {
    uint32_t x = 0;
    if (!end || end - src > 5) {
        int i = 0;
        uint8_t c;
        do {
            c = src[i++];
            x = (x << 7) | (c & 0x7Fu);
        } while ((c & 0x80) && i < 6);
        *v = x;
        return i;
    }
    if (src >= end) {
        *v = 0;
        return 0;
    }
    const uint8_t *p = src;
    uint8_t c;
    do {
        c = *p++;
        x = (x << 7) | (c & 0x7Fu);
    } while ((c & 0x80) && p < end);
    *v = x;
    return int(p - src);
}

}  // namespace tessaloom
