// Order-1 statistics.
#include <cstdlib>
#include <cstring>

#include "rans16/freq_o1.h"

namespace tessaloom {

void freq_count_o1(const uint8_t *in, uint32_t n, int states, O1Counts *c) {
    std::memset(c, 0, sizeof *c);
    if (n == 0) return;
    c->F[0][in[0]]++;
    // Consecutive pairs go to alternate tables, so that a run of one byte
    // value does not increment the same entry back to back.
    uint32_t(*G)[256] = nullptr;
    if (n > FREQ_PAIR_COUNT_MIN)
        G = static_cast<uint32_t(*)[256]>(std::calloc(256, sizeof(uint32_t[256])));
    uint32_t i = 1;
    if (G) {
        for (; i + 2 <= n; i += 2) {
            c->F[in[i - 1]][in[i]]++;
            G[in[i]][in[i + 1]]++;
        }
    }
    for (; i < n; i++) c->F[in[i - 1]][in[i]]++;
    if (G) {
        for (int a = 0; a < 256; a++)
            for (int b = 0; b < 256; b++) c->F[a][b] += G[a][b];
        std::free(G);
    }
    // The first byte of every stream is coded in context 0.
    const uint32_t q = n / uint32_t(states);
    for (int k = 1; k < states; k++) c->F[0][in[uint32_t(k) * q]]++;
    for (int a = 0; a < 256; a++) {
        uint32_t t = 0;
        for (int b = 0; b < 256; b++) t += c->F[a][b];
        c->T[a] = t;
    }
    // The last byte value must belong to the alphabet even if nothing
    // follows it anywhere.
    c->T[in[n - 1]]++;
}

}  // namespace tessaloom
