// Normalisation of the 4x8 codec's frequency tables to a total of 4095.
// The two orders scale differently and retry on different conditions; both
// are fixed by the stream format, since a peer must write the same tables.
#pragma once

#include <cstdint>

namespace tessaloom {

// Order 0: replaces the byte counts F of n input bytes by frequencies that
// total 4095 (every counted symbol keeps at least 1).  n = 0 gives F[0] = 4095.
void rans8_normalise_o0(uint32_t F[256], uint32_t n);

// Order 1: replaces the counts of one context row whose total is T (T may
// exceed the sum of the row by the count of the input's last byte) by
// frequencies that total 4095.  A row without counts becomes F[0] = 4095.
void rans8_normalise_o1(uint32_t F[256], uint32_t T);

// The scaling pass every normalisation of these tables starts from (both
// orders here, and the 32-way codec of rans32_bench, which settles its sums
// by other rules): replaces each listed (non-zero) count C of F by scale(C),
// or by 1 when that is 0.  Returns the sum of the new values and sets *M to
// the first symbol with the largest count (0 when nothing is listed).
template <class Scale>
uint32_t rans8_scale_counts(uint32_t F[256], const Scale &scale, int *M) {
    uint32_t largest = 0, sum = 0;
    *M = 0;
    for (int s = 0; s < 256; s++) {
        if (!F[s]) continue;
        if (F[s] > largest) {
            largest = F[s];
            *M = s;
        }
        const uint32_t f = scale(F[s]);
        F[s] = f ? f : 1;
        sum += F[s];
    }
    return sum;
}

}  // namespace tessaloom
