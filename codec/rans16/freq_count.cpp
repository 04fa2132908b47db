// Histograms of the 4x16 codec: order-0 counts, the entropy estimate that
// picks a loop form, and the order-1 pair counts.
//
// Incrementing one table entry per byte stalls on runs of equal bytes: each
// increment has to wait for the store of the previous one to the same
// address.  Spreading consecutive bytes over several tables breaks that
// chain.  Long inputs are counted as 16-bit pairs instead: a run of one value
// then hits one pair entry every other byte, over three tables, and each
// pair count is folded into both of its bytes at the end.  The order-1 counts
// apply the same idea to the 65536 pair entries themselves.
#include "rans16/freq.h"
#include "rans16/freq_o1.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"

namespace tessaloom {

namespace {

template <int Tables>
void count_interleaved(const uint8_t *in, uint32_t n, uint32_t F[256]) {
    uint32_t t[Tables][256];
    std::memset(t, 0, sizeof t);
    // A pointer walk: every byte is one load with a fixed displacement and
    // one increment, with no index arithmetic of its own.
    const uint8_t *p = in;
    for (const uint8_t *const whole = in + (n - n % Tables); p < whole; p += Tables)
        for (int k = 0; k < Tables; k++) t[k][p[k]]++;
    for (; p < in + n; p++) t[0][*p]++;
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

// ---------------------------------------------------------------- order 1

// T[a] = sum over b of F[a][b], plus one for the last byte: every position
// i < n - 1 adds one to the row of in[i] (the pair it starts), the first
// byte and the other streams' first bytes add `states` to row 0, and the
// last byte adds its own one.  So T is the plain histogram of the input
// with `states` more on 0.  A short input takes T from that histogram first
// and clears and counts only the rows it names (clearing 256 KB would cost
// more than the input); a long one clears everything, counts with a second
// table (scratch from malloc) to break store chains, and sums the rows,
// which is cheaper than another pass over the input.
void freq_count_o1_rows(const uint8_t *in, uint32_t n, int states, O1Counts *c) {
    if (n == 0) {
        std::memset(c->T, 0, sizeof c->T);
        return;
    }
    const bool long_input = n > FREQ_PAIR_COUNT_MIN;
    if (long_input) {
        std::memset(c->F, 0, sizeof c->F);
    } else {
        freq_count_o0(in, n, c->T, 8, false);
        c->T[0] += uint32_t(states);
        for (int a = 0; a < 256; a++)
            if (c->T[a]) std::memset(c->F[a], 0, sizeof c->F[a]);
    }
    uint32_t *const F = &c->F[0][0];
    uint32_t i = 1;
    if (long_input) {
        // Consecutive pairs go to alternate tables, so that a run of one
        // byte value does not increment the same entry back to back.  The
        // tables are indexed [symbol][context]: a little-endian 16-bit load
        // at i - 1 is in[i - 1] | in[i] << 8, that index itself, so a pair
        // costs one load and one increment.  One pass at the end transposes
        // F in place while adding the second table.
        uint32_t *const H = static_cast<uint32_t *>(std::calloc(65536, sizeof(uint32_t)));
        if (H) {
            F[uint32_t(in[0]) << 8]++;
            for (; i + 8 <= n; i += 8) {
                F[load_le16(in + i - 1)]++;
                H[load_le16(in + i)]++;
                F[load_le16(in + i + 1)]++;
                H[load_le16(in + i + 2)]++;
                F[load_le16(in + i + 3)]++;
                H[load_le16(in + i + 4)]++;
                F[load_le16(in + i + 5)]++;
                H[load_le16(in + i + 6)]++;
            }
            for (; i < n; i++) F[load_le16(in + i - 1)]++;
            // In 16 x 16 tiles, so that the column-wise half of each swap
            // stays within a few cache lines.
            for (uint32_t ta = 0; ta < 256; ta += 16)
                for (uint32_t tb = ta; tb < 256; tb += 16)
                    for (uint32_t a = ta; a < ta + 16; a++) {
                        uint32_t b = tb;
                        if (ta == tb) {
                            F[a * 257] += H[a * 257];
                            b = a + 1;
                        }
                        for (; b < tb + 16; b++) {
                            const uint32_t ab = F[a * 256 + b];
                            F[a * 256 + b] = F[b * 256 + a] + H[b * 256 + a];
                            F[b * 256 + a] = ab + H[a * 256 + b];
                        }
                    }
            std::free(H);
        } else {
            F[in[0]]++;  // without scratch: one table, in [context][symbol] order
        }
    } else {
        F[in[0]]++;
    }
    // Pairs are read from 8-byte loads at i - 1: read big-endian, the 16
    // bits at 48 - 8k are in[i - 1 + k] << 8 | in[i + k], the pair's index.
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
    // The first byte of every stream is coded in context 0.
    const uint32_t q = n / uint32_t(states);
    for (int k = 1; k < states; k++) c->F[0][in[uint32_t(k) * q]]++;
    if (long_input) {
        for (int a = 0; a < 256; a++) {
            uint32_t t = 0;
            for (int b = 0; b < 256; b++) t += c->F[a][b];
            c->T[a] = t;
        }
        // The last byte value must belong to the alphabet even if nothing
        // follows it anywhere.
        c->T[in[n - 1]]++;
    }
}

void freq_count_o1(const uint8_t *in, uint32_t n, int states, O1Counts *c) {
    freq_count_o1_rows(in, n, states, c);
    for (int a = 0; a < 256; a++)
        if (!c->T[a]) std::memset(c->F[a], 0, sizeof c->F[a]);
}

}  // namespace tessaloom
