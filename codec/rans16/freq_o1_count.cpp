// Order-1 statistics.
#include <cstdlib>
#include <cstring>

#include "rans16/bytes.h"
#include "rans16/freq_o1.h"

namespace tessaloom {

// T[a] = sum over b of F[a][b], plus one for the last byte: every position
// i < n - 1 adds one to the row of in[i] (the pair it starts), the first
// byte and the other streams' first bytes add `states` to row 0, and the
// last byte adds its own one.  So T is the plain histogram of the input
// with `states` more on 0, known before any pair is counted; only its
// non-zero rows can receive pairs, and only they are cleared.
void freq_count_o1_rows(const uint8_t *in, uint32_t n, int states, O1Counts *c) {
    if (n == 0) {
        std::memset(c->T, 0, sizeof c->T);
        return;
    }
    freq_count_o0(in, n, c->T, 8, false);
    c->T[0] += uint32_t(states);
    for (int a = 0; a < 256; a++)
        if (c->T[a]) std::memset(c->F[a], 0, sizeof c->F[a]);
    c->F[0][in[0]]++;
    // Consecutive pairs go to alternate tables, so that a run of one byte
    // value does not increment the same entry back to back.
    uint32_t(*G)[256] = nullptr;
    if (n > FREQ_PAIR_COUNT_MIN) G = static_cast<uint32_t(*)[256]>(std::malloc(256 * sizeof(uint32_t[256])));
    // Pairs are read from 8-byte loads at i - 1: read big-endian, the 16
    // bits at 48 - 8k are in[i - 1 + k] << 8 | in[i + k], the pair's index.
    uint32_t *const F = &c->F[0][0];
    uint32_t i = 1;
    if (G) {
        for (int a = 0; a < 256; a++)
            if (c->T[a]) std::memset(G[a], 0, sizeof G[a]);
        uint32_t *const H = &G[0][0];
        for (; i + 7 <= n; i += 6) {
            const uint64_t w = load_be64(in + i - 1);
            F[(w >> 48) & 0xFFFF]++;
            H[(w >> 40) & 0xFFFF]++;
            F[(w >> 32) & 0xFFFF]++;
            H[(w >> 24) & 0xFFFF]++;
            F[(w >> 16) & 0xFFFF]++;
            H[(w >> 8) & 0xFFFF]++;
        }
    }
    for (; i + 7 <= n; i += 7) {
        const uint64_t w = load_be64(in + i - 1);
        F[(w >> 48) & 0xFFFF]++;
        F[(w >> 40) & 0xFFFF]++;
        F[(w >> 32) & 0xFFFF]++;
        F[(w >> 24) & 0xFFFF]++;
        F[(w >> 16) & 0xFFFF]++;
        F[(w >> 8) & 0xFFFF]++;
        F[w & 0xFFFF]++;
    }
    for (; i < n; i++) c->F[in[i - 1]][in[i]]++;
    if (G) {
        for (int a = 0; a < 256; a++)
            if (c->T[a])
                for (int b = 0; b < 256; b++) c->F[a][b] += G[a][b];
        std::free(G);
    }
    // The first byte of every stream is coded in context 0.
    const uint32_t q = n / uint32_t(states);
    for (int k = 1; k < states; k++) c->F[0][in[uint32_t(k) * q]]++;
}

void freq_count_o1(const uint8_t *in, uint32_t n, int states, O1Counts *c) {
    freq_count_o1_rows(in, n, states, c);
    for (int a = 0; a < 256; a++)
        if (!c->T[a]) std::memset(c->F[a], 0, sizeof c->F[a]);
}

}  // namespace tessaloom
