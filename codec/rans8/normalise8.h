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

}  // namespace tessaloom
