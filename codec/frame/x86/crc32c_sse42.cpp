// CRC-32C with the SSE4.2 crc32 instruction (x86-64), three interleaved
// stretches joined with the zero map (crc32c_stretch.h).  The instruction
// computes exactly the reflected Castagnoli register update of the table
// loop, eight bytes (little-endian, i.e. in memory order) per step.  Only
// this function is compiled for SSE4.2; it runs only after the processor
// has said it has it.
#include "frame/checksum_kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <nmmintrin.h>

#include <cstring>

#include "frame/crc32c_stretch.h"

namespace tessaloom::frame {
namespace {

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

__attribute__((target("sse4.2"))) uint32_t crc32c_sse42(const uint8_t *p, size_t n, uint32_t crc) {
    uint64_t c0 = uint32_t(~crc);
    for (const size_t len : {kCrcLongStretch, kCrcShortStretch}) {
        if (n < 3 * len) continue;
        const Crc32cZeros *zeros = crc32c_zeros_for_stretch(len);
        if (!zeros) break;
        for (; n >= 3 * len; n -= 3 * len, p += 3 * len) {
            uint64_t c1 = 0, c2 = 0;
            for (size_t i = 0; i < len; i += 8) {
                c0 = _mm_crc32_u64(c0, load64(p + i));
                c1 = _mm_crc32_u64(c1, load64(p + len + i));
                c2 = _mm_crc32_u64(c2, load64(p + 2 * len + i));
            }
            c0 = zeros->apply(zeros->apply(uint32_t(c0)) ^ uint32_t(c1)) ^ uint32_t(c2);
        }
    }
    for (; n >= 8; n -= 8, p += 8) c0 = _mm_crc32_u64(c0, load64(p));
    uint32_t c = uint32_t(c0);
    for (; n > 0; --n, ++p) c = _mm_crc32_u8(c, *p);
    return ~c;
}

}  // namespace

// The compiler's own processor query: the library's is internal to it, and
// the program uses the public headers only.
Crc32cFn crc32c_sse42_if_supported() {
    return __builtin_cpu_supports("sse4.2") ? crc32c_sse42 : nullptr;
}

}  // namespace tessaloom::frame

#else

namespace tessaloom::frame {
Crc32cFn crc32c_sse42_if_supported() { return nullptr; }
}  // namespace tessaloom::frame

#endif
