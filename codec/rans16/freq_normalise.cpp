// Normalisation of counts to a power-of-two total.
//
// Each count is scaled by r / 2^31 with r = total * 2^31 / size (plus a
// rounding term), truncated, and raised to 1 if it vanished; the difference
// to `total` left by truncation and raising is settled on the largest count
// M (the first of the largest, judged before scaling).  When the excess is too
// big for M to absorb comfortably (more than half of it), everything is
// scaled once more from the new sum; if M still cannot take it, M drops to 1
// and the rest is taken from the other entries in byte order.
#include "rans16/freq.h"

namespace tessaloom {

bool freq_normalise(uint32_t F[256], uint32_t size, uint32_t total) {
    bool second_pass = false;
    int M = 0;
    for (;;) {
        const uint64_t r = ((uint64_t(total) << 31) / size) + ((1u << 30) / size);
        uint32_t largest = 0;
        uint64_t sum = 0;
        M = 0;
        for (int j = 0; j < 256; j++) {
            if (!F[j]) continue;
            if (F[j] > largest) {
                largest = F[j];
                M = j;
            }
            uint32_t f = uint32_t((uint64_t(F[j]) * r) >> 31);
            F[j] = f ? f : 1;
            sum += F[j];
        }
        int64_t d = int64_t(total) - int64_t(sum);
        if (d > 0) {
            F[M] += uint32_t(d);
        } else if (d < 0) {
            const int64_t excess = -d;
            if (F[M] > excess && (second_pass || F[M] / 2 >= excess)) {
                F[M] -= uint32_t(excess);
            } else if (!second_pass) {
                second_pass = true;
                size = uint32_t(sum);
                continue;
            } else {
                d += int64_t(F[M]) - 1;
                F[M] = 1;
                for (int j = 0; j < 256 && d != 0; j++) {
                    if (F[j] < 2) continue;
                    if (F[j] > -d) {
                        F[j] = uint32_t(int64_t(F[j]) + d);
                        d = 0;
                    } else {
                        d += int64_t(F[j]) - 1;
                        F[j] = 1;
                    }
                }
            }
        }
        return F[M] != 0;
    }
}

}  // namespace tessaloom
