// The CRC-32C implementations behind crc32c(): the portable table loop (the
// definition the others are tested against) and the processors' own
// instructions, plus the operator that moves a CRC register past a run of
// zero bytes, with which a kernel joins checksums of interleaved streams.
//
// Every kernel has crc32c()'s contract (crc = the checksum so far, 0 for a
// fresh one; the result continues it).  Internal to the program and its
// tests and benchmarks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaloom::frame {

using Crc32cFn = uint32_t (*)(const uint8_t *p, size_t n, uint32_t crc);

// Slicing-by-8 over tables: any processor, any byte order.
uint32_t crc32c_table(const uint8_t *p, size_t n, uint32_t crc);

// The kernel using this processor's CRC-32C instruction (SSE4.2 crc32 on
// x86-64, the ARMv8 CRC32C instructions on arm64 Linux), or null where the
// build or the processor has none.  Each asks the processor once.
Crc32cFn crc32c_sse42_if_supported();
Crc32cFn crc32c_armv8_if_supported();

// The register update over `len` zero bytes as a linear map of the 32-bit
// register (no pre- or post-inversion): CRC is linear over GF(2), so the
// map is the xor of the images of the register's four bytes, one table per
// byte position.
//
// Why kernels need it: for streams A, B processed from register r,
//     reg(A || B, r) = zeros(reg(A, r), |B|) ^ reg(B, 0),
// since the bytes of B and the register's contribution add (xor) without
// interacting.  So three equal stretches A, B, C coded as three independent
// dependency chains join as zeros(zeros(a) ^ b) ^ c, the zero map taken
// over one stretch's length.
struct Crc32cZeros {
    std::array<std::array<uint32_t, 256>, 4> t;

    uint32_t apply(uint32_t r) const {
        return t[0][r & 0xFF] ^ t[1][(r >> 8) & 0xFF] ^ t[2][(r >> 16) & 0xFF] ^ t[3][r >> 24];
    }
};

// The map over `len` zero bytes, built with the table loop.
Crc32cZeros crc32c_zeros(size_t len);

}  // namespace tessaloom::frame
