// Choice of the order-1 precision.
//
// For every context the cost of coding its symbols is estimated at 10 and at
// 12 bits of precision: the information content -f * ln(f / T * 2^S) of each
// symbol, corrected by ln(2^S + (symbols that would round up to frequency 1))
// for the probability mass the rounding takes away, plus a per-symbol table
// cost (1.3 resp. 4.7).  12 bits are used only when they win by at least 1 %
// and some context actually needs more than 1024.
//
// The logarithm is a fast approximation from the bit pattern of the double:
// its exponent and mantissa read as an integer are an affine function of
// log2(x) to within a few percent.  Both sides must compute exactly this
// approximation (it decides the stream's bytes), so it is kept as written.
#include <cmath>
#include <cstring>

#include "rans16/freq_o1.h"

namespace tessaloom {

namespace {

double fast_log(double x) {
    if (x <= 1) return 0.040192010842229405;  // the approximation's value at 1
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return double(bits - 0x3FEF127E83D16F12) * 1.539095918623324e-16;
}

}  // namespace

int o1_choose_shift(const uint32_t T[256], const uint32_t (*F)[256], uint32_t target[256]) {
    double e10 = 0, e12 = 0;
    uint32_t largest = 0;
    for (int c = 0; c < 256; c++) {
        if (!T[c]) continue;
        uint32_t P = 1;
        while (P < T[c]) P <<= 1;
        // floor(P / f) > 1024 exactly when P >= 1025 f (likewise for 4096).
        uint32_t a = 0, b = 0, m = 0;
        for (int j = 0; j < 256; j++) {
            const uint64_t f = F[c][j];
            if (!f) continue;
            a += P >= 1025 * f;
            b += P >= 4097 * f;
        }
        const double g10 = std::log(double(a + 1024)), g12 = std::log(double(b + 4096));
        const double scale10 = 1024.0 / T[c], scale12 = 4096.0 / T[c];
        for (int j = 0; j < 256; j++) {
            const uint32_t f = F[c][j];
            if (!f) continue;
            const double fd = f;
            const double x10 = fd * scale10;
            const double x12 = fd * scale12;
            e10 += -fd * (fast_log(x10) - g10) + 1.3;
            e12 += -fd * (fast_log(x12) - g12) + 4.7;
            m++;
        }
        uint32_t t = P;
        if (m < 64 && t > 128) t >>= 1;
        if (t > 1024) {
            t >>= 1;
            if (t > 4096) t = 4096;
        }
        target[c] = t;
        if (t > largest) largest = t;
    }
    if (e10 / e12 < 1.01) return 10;
    return largest > 1024 ? 12 : 10;
}

}  // namespace tessaloom
