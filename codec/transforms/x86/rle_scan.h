// SSE2 forms of the run-length transform's scans (transforms/rle.cpp,
// which includes this header on x86-64 alone: SSE2 is part of x86-64, so no
// run-time choice is needed, and the entries of rle_count16 leave the vector
// as 64-bit halves).  Each does what the portable loop after it does, sixteen
// bytes at a time, and leaves the rest to that loop.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "common/varint.h"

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

// The run-length encoder on 64-byte windows of bit masks, for one to four
// run symbols, while 128 input bytes remain and n < 2^32 (so that a run
// length fits a 32-bit varint and no run needs cutting).  Per window, bit j
// of
//   C  says byte j continues a run of a run symbol: it is a run symbol and
//      equals the byte before it (a byte equal to a run symbol's successor
//      is that run symbol itself);
//   S  says byte j is a run symbol that starts a run (R and not C).
// The literals are the bytes outside C, and the run byte of the literal at
// a bit of S is the number of C bits after it, which countr_one reads at
// once.  So each run costs a few independent operations instead of a chain
// of loads and compares: its literals since the last run go out as one
// 64-byte copy (the excess is overwritten by the next copy or lies within
// the n bytes every literal buffer holds: l <= i), its length as one byte
// (a varint when 128 or more).  A run that reaches the end of the window
// stays open and takes the leading C bits of the next ones.  Returns the
// next input position with no run open; l_io and u_io advance.
inline void copy64(uint8_t *dst, const uint8_t *src) {
    for (int k = 0; k < 64; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k)));
}

inline uint64_t mask64(__m128i a, __m128i b, __m128i c, __m128i d) {
    return uint64_t(uint32_t(_mm_movemask_epi8(a))) | uint64_t(uint32_t(_mm_movemask_epi8(b))) << 16 |
           uint64_t(uint32_t(_mm_movemask_epi8(c))) << 32 | uint64_t(uint32_t(_mm_movemask_epi8(d))) << 48;
}

inline void put_run(uint8_t *runs, uint64_t &u, uint32_t r) {
    if (r < 128) {
        runs[u++] = uint8_t(r);
    } else {
        u += uint64_t(varint_put_u32(runs + u, nullptr, r));
    }
}

inline uint64_t encode_masks64(const uint8_t *in, uint64_t i, uint64_t n, const uint8_t *syms, int nsyms,
                               uint8_t *lit, uint64_t &l_io, uint8_t *runs, uint64_t &u_io) {
    if (nsyms < 1 || nsyms > 4 || n >= (uint64_t(1) << 32)) return i;
    __m128i splat[4];
    for (int k = 0; k < 4; k++) splat[k] = _mm_set1_epi8(char(syms[k < nsyms ? k : 0]));
    uint64_t l = l_io, u = u_io;
    bool open = false;  // a run reached the end of the last window
    uint32_t open_run = 0;
    for (; n - i >= 128; i += 64) {
        __m128i v[4], eq[4], r[4];
        for (int k = 0; k < 4; k++) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16 * k));
            eq[k] = _mm_cmpeq_epi8(v[k], _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16 * k + 1)));
            r[k] = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[k], splat[0]), _mm_cmpeq_epi8(v[k], splat[1])),
                                _mm_or_si128(_mm_cmpeq_epi8(v[k], splat[2]), _mm_cmpeq_epi8(v[k], splat[3])));
        }
        // eq bit j: byte j + 1 equals byte j; byte 0 against the byte before.
        const uint64_t e = mask64(eq[0], eq[1], eq[2], eq[3]) << 1 | uint64_t(i > 0 && in[i] == in[i - 1]);
        const uint64_t rs = mask64(r[0], r[1], r[2], r[3]);
        const uint64_t c = e & rs;
        uint64_t starts = rs & ~c;
        uint32_t s0 = 0;  // first byte of the window not yet handled
        if (open) {
            const uint32_t t = uint32_t(std::countr_one(c));
            open_run += t;
            if (t == 64) continue;
            put_run(runs, u, open_run);
            open = false;
            s0 = t;
        }
        while (starts) {
            const uint32_t p = uint32_t(std::countr_zero(starts));
            starts &= starts - 1;
            copy64(lit + l, in + i + s0);
            l += p + 1 - s0;
            const uint32_t len = uint32_t(std::countr_one((c >> p) >> 1));
            s0 = p + 1 + len;
            if (s0 == 64) {
                open = true;
                open_run = len;
                break;
            }
            put_run(runs, u, len);
        }
        if (!open) {
            copy64(lit + l, in + i + s0);
            l += 64 - s0;
        }
    }
    if (open) {  // the open run's symbol is the byte before i
        const uint8_t sym = in[i - 1];
        while (i < n && in[i] == sym) {
            i++;
            open_run++;
        }
        put_run(runs, u, open_run);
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
