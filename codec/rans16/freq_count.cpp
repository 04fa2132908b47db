// Order-0 histograms.
//
// Incrementing one table entry per byte stalls on runs of equal bytes: each
// increment has to wait for the store of the previous one to the same
// address.  Spreading consecutive bytes over several tables breaks that
// chain.  Long inputs are counted as 16-bit pairs instead: a run of one value
// then hits one pair entry every other byte, over three tables, and each
// pair count is folded into both of its bytes at the end.
#include "rans16/freq.h"

#include "rans16/bytes.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tessaloom {

namespace {

template <int Tables>
void count_interleaved(const uint8_t *in, uint32_t n, uint32_t F[256]) {
    uint32_t t[Tables][256];
    std::memset(t, 0, sizeof t);
    uint32_t i = 0;
    for (; i + Tables <= n; i += Tables)
        for (int k = 0; k < Tables; k++) t[k][in[i + k]]++;
    for (; i < n; i++) t[0][in[i]]++;
    for (int j = 0; j < 256; j++) {
        uint32_t s = 0;
        for (int k = 0; k < Tables; k++) s += t[k][j];
        F[j] = s;
    }
}

// Pair form; false when the scratch cannot be allocated.
bool count_pairs(const uint8_t *in, uint32_t n, uint32_t F[256]) {
    uint32_t *t = static_cast<uint32_t *>(std::calloc(3 * 65536, sizeof(uint32_t)));
    if (!t) return false;
    uint32_t *t0 = t, *t1 = t + 65536, *t2 = t + 2 * 65536;
    std::memset(F, 0, 256 * sizeof(uint32_t));
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint64_t a = load_le64(in + i), b = load_le64(in + i + 8);
        // Any assignment of pairs to tables gives the same sums; this one
        // keeps neighbouring pairs apart.
        t0[a & 0xFFFF]++;
        t1[(a >> 16) & 0xFFFF]++;
        t2[(a >> 32) & 0xFFFF]++;
        t0[a >> 48]++;
        t1[b & 0xFFFF]++;
        t2[(b >> 16) & 0xFFFF]++;
        t0[(b >> 32) & 0xFFFF]++;
        t1[b >> 48]++;
    }
    for (uint32_t v = 0; v < 65536; v++) {
        const uint32_t s = t0[v] + t1[v] + t2[v];
        F[v & 0xFF] += s;
        F[v >> 8] += s;
    }
    for (; i < n; i++) F[in[i]]++;
    std::free(t);
    return true;
}

}  // namespace

void freq_count_o0_plain(const uint8_t *in, uint32_t n, uint32_t F[256]) {
    std::memset(F, 0, 256 * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; i++) F[in[i]]++;
}

void freq_count_o0(const uint8_t *in, uint32_t n, uint32_t F[256], int tables, bool pair_form) {
    if (pair_form && n > FREQ_PAIR_COUNT_MIN && count_pairs(in, n, F)) return;
    if (tables >= 8)
        count_interleaved<8>(in, n, F);
    else
        count_interleaved<4>(in, n, F);
}

double freq_entropy_estimate(const uint32_t F[256], uint32_t n) {
    if (!n) return 0;
    const double log2_inv_n = std::log2(1.0 / n);
    double e = 0;
    for (int j = 0; j < 256; j++) {
        const uint32_t c = F[j];
        const int bits = c ? std::bit_width(c) : 1;
        e += double(c) * (bits + log2_inv_n);
    }
    return -e / n;
}

}  // namespace tessaloom
