// SSE2 forms of the run-length transform's two scans (transforms/rle.cpp,
// which includes this header on x86-64 alone: SSE2 is part of x86-64, so no
// run-time choice is needed, and the entries of rle_count16 leave the vector
// as 64-bit halves).  Each does what the portable loop after it does, sixteen
// bytes at a time, and leaves the rest to that loop.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace tessaloom::x86 {

// The run-length encoder's common case (rle.cpp's encode_fast) on sixteen
// bytes at a time, while 32 input bytes remain: the run symbols are found by
// byte compares against each of them, and a run is measured against the 16
// bytes after its first; a run of 17 or more goes to the general step.  The
// literals and run bytes are those of the general step.  Returns the next
// input position; l_io and u_io advance.
inline uint64_t encode_fast16(const uint8_t *in, uint64_t i, uint64_t n, const uint8_t *syms, int nsyms,
                              uint8_t *lit, uint64_t &l_io, uint8_t *runs, uint64_t &u_io) {
    __m128i splat[4];
    for (int k = 0; k < 4; k++) splat[k] = _mm_set1_epi8(char(syms[k < nsyms ? k : 0]));
    uint64_t l = l_io, u = u_io;
    while (n - i >= 32) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, splat[0]), _mm_cmpeq_epi8(w, splat[1])),
                                         _mm_or_si128(_mm_cmpeq_epi8(w, splat[2]), _mm_cmpeq_epi8(w, splat[3])));
        const uint32_t hits = uint32_t(_mm_movemask_epi8(hit));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lit + l), w);
        if (!hits) {
            l += 16;
            i += 16;
            continue;
        }
        const uint64_t t = uint64_t(std::countr_zero(hits));  // literals before the symbol
        l += t;
        i += t;
        const uint8_t c = in[i];
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 1));
        const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(next, _mm_set1_epi8(char(c)))));
        if (same == 0xFFFF) break;  // a run of 17 or more: the general step
        const uint64_t r = uint64_t(std::countr_one(same));
        lit[l++] = c;
        runs[u++] = uint8_t(r);
        i += 1 + r;
    }
    l_io = l;
    u_io = u;
    return i;
}

// rle_count's table updates for the bytes at i, i + 1, ... while sixteen
// remain (i >= 1: each byte is compared with its predecessor): the bytes and
// their predecessors compared in one step, each byte widened to its 16-bit
// entry v | (v == previous) << 8, and the entries taken four at a time from
// 64-bit halves into the four interleaved tables t.  Returns the position
// of the first byte not counted.
inline uint64_t rle_count16(const uint8_t *in, uint64_t i, uint64_t n, uint64_t (*t)[512]) {
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i - 1));
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(v, p), one);
        const __m128i lo = _mm_unpacklo_epi8(v, same), hi = _mm_unpackhi_epi8(v, same);
        const uint64_t e[4] = {uint64_t(_mm_cvtsi128_si64(lo)), uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lo, lo))),
                               uint64_t(_mm_cvtsi128_si64(hi)), uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(hi, hi)))};
        for (int k = 0; k < 4; k++) {
            t[0][e[k] & 0xFFFF]++;
            t[1][(e[k] >> 16) & 0xFFFF]++;
            t[2][(e[k] >> 32) & 0xFFFF]++;
            t[3][e[k] >> 48]++;
        }
    }
    return i;
}

}  // namespace tessaloom::x86
