// CRC-32C: the table loop every processor can run, the choice of the kernel
// crc32c() uses, and the zero-run operator the interleaving kernels join
// their streams with.
//
// Slicing-by-8: eight tables let the loop fold eight input bytes per step.
// table[0] is the classic byte-at-a-time table (the CRC of one byte);
// table[k][b] is the CRC of byte b followed by k zero bytes, so the CRC of
// an 8-byte group is the xor of each byte's entry in the table of its
// distance from the group's end.  The register's low 32 bits are xored into
// the first four bytes of the group before the lookup (the register is the
// remainder so far, and CRC is linear over xor).
#include "frame/checksum.h"

#include <array>
#include <atomic>

#include "common/arch.h"
#include "common/build_once.h"
#include "frame/crc32c_stretch.h"

#include "frame/checksum_kernels.h"

namespace tessaloom::frame {
namespace {

constexpr uint32_t kPoly = 0x82F63B78u;  // reflected Castagnoli polynomial

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (kPoly & (0u - (c & 1)));
        t[0][b] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr Tables kTables = make_tables();

// The processor's instruction where it has one, else the table loop.
Crc32cFn choose_kernel() {
    if (Crc32cFn f = crc32c_sse42_if_supported()) return f;
    if (Crc32cFn f = crc32c_armv8_if_supported()) return f;
    return crc32c_table;
}

}  // namespace

uint32_t crc32c_table(const uint8_t *p, size_t n, uint32_t crc) {
    const Tables &t = kTables;
    uint32_t c = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        // Bytes assembled one by one: the same on any byte order.
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                 uint32_t(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return ~c;
}

Crc32cZeros crc32c_zeros(size_t len) {
    // The raw register after `len` zeros from r is ~crc32c_table(zeros, len, ~r).
    static constexpr uint8_t kZeros[256] = {};
    auto zeros_from = [len](uint32_t r) {
        uint32_t crc = ~r;
        for (size_t left = len; left > 0;) {
            const size_t k = left < sizeof kZeros ? left : sizeof kZeros;
            crc = crc32c_table(kZeros, k, crc);
            left -= k;
        }
        return ~crc;
    };
    // Each table from the images of its byte position's eight bits: an
    // entry with more than one bit is the entry without its lowest bit
    // xored with that bit's image.
    Crc32cZeros z{};
    for (int k = 0; k < 4; ++k) {
        uint32_t image[8];
        for (int j = 0; j < 8; ++j) image[j] = zeros_from(uint32_t(1) << (8 * k + j));
        z.t[k][0] = 0;
        for (uint32_t v = 1; v < 256; ++v) {
            int low = 0;
            while (!((v >> low) & 1)) ++low;
            z.t[k][v] = z.t[k][v & (v - 1)] ^ image[low];
        }
    }
    return z;
}

namespace {

// The kernel, chosen at the first call: the processor's features do not
// change while it runs, and threads that choose at once store the same
// pointer.
std::atomic<Crc32cFn> g_kernel{nullptr};

Crc32cZeros g_zeros_long, g_zeros_short;
BuildOnce g_zeros_once;

}  // namespace

const Crc32cZeros *crc32c_zeros_for_stretch(size_t len) {
    const bool ready = g_zeros_once.ready([] {
        g_zeros_long = crc32c_zeros(kCrcLongStretch);
        g_zeros_short = crc32c_zeros(kCrcShortStretch);
    });
    if (!ready) return nullptr;
    return len == kCrcLongStretch ? &g_zeros_long : &g_zeros_short;
}

#ifndef TESSALOOM_X86
// No SSE4.2 kernel where frame/x86/ is not built (every target but x86).
Crc32cFn crc32c_sse42_if_supported() { return nullptr; }
#endif

uint32_t crc32c(const uint8_t *p, size_t n, uint32_t crc) {
    Crc32cFn kernel = g_kernel.load(std::memory_order_relaxed);
    if (!kernel) {
        kernel = choose_kernel();
        g_kernel.store(kernel, std::memory_order_relaxed);
    }
    return kernel(p, n, crc);
}

}  // namespace tessaloom::frame
