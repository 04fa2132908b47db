// Both orders share one adjustment loop.  Each listed count C is scaled
// (at least 1 results) and summed; M is the first symbol with the largest
// value.  A sum below 4095 is topped up on M.  An excess is taken from M,
// unless it is more than half of M's frequency: then every frequency shrinks
// by the factor 0.98 and the loop runs again over the values just computed.
// A pass lowers every frequency above 1 and the sum is at most 256 once all
// are 1, so the loop ends.
#include "rans8/normalise8.h"

#include "rans8/rans8_core.h"

namespace tessaloom {
namespace {

// `retry_base` is the value the excess is measured from in the retry test:
// 4095 for order 0, 4094 for order 1.
template <class Scaler>
void adjust_to_4095(uint32_t F[256], Scaler &scaler, uint32_t retry_base) {
    for (;;) {
        int M;
        const uint32_t sum = rans8_scale_counts(F, [&scaler](uint32_t c) { return scaler.scale(c); }, &M);
        if (sum + 1 <= RANS8_TOTAL) {
            F[M] += RANS8_TOTAL - sum;
            return;
        }
        if (sum - retry_base > F[M] / 2) {
            scaler.shrink();
            continue;
        }
        F[M] -= sum - RANS8_TOTAL;
        return;
    }
}

// Order 0: tr = floor(2^43 / n) + floor(2^30 / n) is 2^31 * (4096 + 1/2) / n,
// so (C * tr) >> 31 is C * 4096 / n plus at most half a slot, rounded down.
struct FixedScaler {
    uint64_t tr;
    uint32_t scale(uint32_t c) const { return uint32_t((uint64_t(c) * tr) >> 31); }
    void shrink() { tr = 0x7D70A3D7; }  // 0.98 * 2^31
};

// Order 1: floor(C * 4096 / T) in double precision.
struct FloatScaler {
    double p;
    uint32_t scale(uint32_t c) const { return uint32_t(double(c) * p); }
    void shrink() { p = 0.98; }
};

}  // namespace

void rans8_normalise_o0(uint32_t F[256], uint32_t n) {
    // An empty input lists no symbol, so M stays 0 and takes the whole total;
    // the scale factor (a division by n) is never needed then.
    FixedScaler scaler{n ? (uint64_t(1) << 43) / n + (uint64_t(1) << 30) / n : 0};
    adjust_to_4095(F, scaler, RANS8_TOTAL);
}

void rans8_normalise_o1(uint32_t F[256], uint32_t T) {
    FloatScaler scaler{4096.0 / T};
    adjust_to_4095(F, scaler, RANS8_TOTAL - 1);
}

}  // namespace tessaloom
