// CRC-32C (Castagnoli): the 32-bit checksum of the framed format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::frame {

// CRC-32C of `n` bytes continuing from `crc` (0 for a fresh checksum):
// reflected polynomial 0x82F63B78, initial value and final xor 0xFFFFFFFF,
// so crc32c("123456789") = 0xE3069283.  crc32c(b, crc32c(a, 0)) equals the
// checksum of a followed by b.
uint32_t crc32c(const uint8_t *p, size_t n, uint32_t crc = 0);

}  // namespace tessaloom::frame
