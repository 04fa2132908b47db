// The 32 x 32 byte transpose of the order-1 vector decoders.
//
// An order-1 step yields one byte for each of the 32 segments; 32 steps are
// staged as rows stage[step][lane] and written out as 32 runs of 32 bytes,
// lane k's run at out + k * w.  Each 16 x 16 quadrant is transposed by four
// rounds of the same perfect shuffle, row'[2i] = unpacklo_epi8(row[i],
// row[i+8]) and row'[2i+1] = unpackhi_epi8(row[i], row[i+8]): a byte at
// (row r3r2r1r0, column c3c2c1c0) moves to (r2r1r0c3, c2c1c0r3), a rotation
// of the eight index bits by one, so four rounds exchange row and column.
// SSE2 only, hence usable from every x86 kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rans16/x86/target.h"

namespace tessaloom::x86 {

static inline __attribute__((always_inline)) void transpose32_store(const uint8_t *stage, uint8_t *out,
                                                                    size_t w) {
    for (int rb = 0; rb < 2; rb++) {
        for (int cb = 0; cb < 2; cb++) {
            __m128i r[16], t[16];
            for (int k = 0; k < 16; k++)
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(stage + (16 * rb + k) * 32 + 16 * cb));
            for (int round = 0; round < 4; round++) {
                for (int i = 0; i < 8; i++) {
                    t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
                    t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
                }
                for (int k = 0; k < 16; k++) r[k] = t[k];
            }
            for (int k = 0; k < 16; k++)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t(16 * cb + k) * w + 16 * rb), r[k]);
        }
    }
}

// The first `steps` rows of a partial stage, byte by byte.
static inline void stage_store_partial(const uint8_t *stage, uint32_t steps, uint8_t *out, size_t w) {
    for (uint32_t s = 0; s < steps; s++)
        for (uint32_t k = 0; k < 32; k++) out[k * w + s] = stage[32 * s + k];
}

}  // namespace tessaloom::x86
