// Little-endian loads and stores at any alignment.
//
// Every multi-byte integer of a 4x16 block is little-endian.  memcpy keeps
// these free of alignment and aliasing assumptions; compilers turn each into
// one move on x86-64 (the byte swap vanishes on little-endian hosts).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessaloom {

inline uint16_t load_le16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big) v = uint16_t((v >> 8) | (v << 8));
    return v;
}

inline uint32_t load_le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load_le64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// p[0] in the top byte, p[7] in the lowest: consecutive bytes a, b then sit
// as a << 8 | b in a 16-bit window.
inline uint64_t load_be64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline void store_le16(uint8_t *p, uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) v = uint16_t((v >> 8) | (v << 8));
    std::memcpy(p, &v, 2);
}

inline void store_le32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace tessaloom
