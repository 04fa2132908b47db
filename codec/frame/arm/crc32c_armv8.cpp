// CRC-32C with the ARMv8 CRC32C instructions (arm64 Linux, little-endian),
// three interleaved stretches joined with the zero map (crc32c_stretch.h).
// crc32cx is the reflected Castagnoli register update of the table loop
// over eight bytes in memory order.  The instructions are optional in
// ARMv8.0: only this function is compiled for them, and it runs only when
// the kernel reports HWCAP_CRC32.  Other arm64 systems keep the table loop.
#include "frame/checksum_kernels.h"

#if defined(__aarch64__) && defined(__linux__) && !defined(__ARM_BIG_ENDIAN)

#include <arm_acle.h>
#include <sys/auxv.h>

#include <cstring>

#include "frame/crc32c_stretch.h"

#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)  // <asm/hwcap.h>
#endif

namespace tessaloom::frame {
namespace {

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

__attribute__((target("+crc"))) uint32_t crc32c_armv8(const uint8_t *p, size_t n, uint32_t crc) {
    uint32_t c0 = ~crc;
    for (const size_t len : {kCrcLongStretch, kCrcShortStretch}) {
        if (n < 3 * len) continue;
        const Crc32cZeros *zeros = crc32c_zeros_for_stretch(len);
        if (!zeros) break;
        for (; n >= 3 * len; n -= 3 * len, p += 3 * len) {
            uint32_t c1 = 0, c2 = 0;
            for (size_t i = 0; i < len; i += 8) {
                c0 = __crc32cd(c0, load64(p + i));
                c1 = __crc32cd(c1, load64(p + len + i));
                c2 = __crc32cd(c2, load64(p + 2 * len + i));
            }
            c0 = zeros->apply(zeros->apply(c0) ^ c1) ^ c2;
        }
    }
    for (; n >= 8; n -= 8, p += 8) c0 = __crc32cd(c0, load64(p));
    for (; n > 0; --n, ++p) c0 = __crc32cb(c0, *p);
    return ~c0;
}

}  // namespace

Crc32cFn crc32c_armv8_if_supported() {
    return (getauxval(AT_HWCAP) & HWCAP_CRC32) ? crc32c_armv8 : nullptr;
}

}  // namespace tessaloom::frame

#else

namespace tessaloom::frame {
Crc32cFn crc32c_armv8_if_supported() { return nullptr; }
}  // namespace tessaloom::frame

#endif
