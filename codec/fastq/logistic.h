// The logistic domain of the base model: stretch(p) = ln(p / (1 - p)) and
// its inverse squash(x) = 1 / (1 + e^-x), on 12-bit probabilities (p in
// units of 1/4096) and logits in units of 1/256, x in [-2047, 2047].
//
// Both tables are computed at compile time with integer arithmetic only, so
// every target and compiler arrives at the same entries (a floating-point
// exp() could round differently on another library, and the encoder and
// decoder of two machines must agree on every entry).  e^(-i/256) is built
// by repeated multiplication with e^(-1/256) in 0.32 fixed point: each step
// rounds once, and 2047 steps leave an error far below one unit of the
// 12-bit result.
#pragma once

#include <cstdint>

namespace tessaloom::fastq {

inline constexpr int LOGIT_MAX = 2047;    // |x| <= LOGIT_MAX
inline constexpr int PROB_BITS = 12;      // probabilities in units of 2^-12
inline constexpr int PROB_ONE = 1 << PROB_BITS;

struct LogisticTables {
    uint16_t squash[2 * LOGIT_MAX + 1];  // index x + LOGIT_MAX; values in [1, 4095]
    int16_t stretch[PROB_ONE];           // index p; values in [-LOGIT_MAX, LOGIT_MAX]
};

constexpr LogisticTables make_logistic_tables() {
    LogisticTables t{};
    // round(2^32 * e^(-1/256))
    constexpr uint64_t step = 4278222805ull;
    uint64_t d = uint64_t(1) << 32;  // e^(-i/256) in 0.32 fixed point
    for (int i = 0; i <= LOGIT_MAX; i++) {
        // 4096 / (1 + e^-i), rounded to nearest
        const uint64_t den = (uint64_t(1) << 32) + d;
        uint64_t p = ((uint64_t(PROB_ONE) << 32) + den / 2) / den;
        if (p > PROB_ONE - 1) p = PROB_ONE - 1;
        t.squash[LOGIT_MAX + i] = uint16_t(p);
        t.squash[LOGIT_MAX - i] = uint16_t(PROB_ONE - p);
        d = (d * step + (uint64_t(1) << 31)) >> 32;
    }
    // stretch(p): the smallest x whose squash reaches p, so that
    // squash(stretch(p)) is p rounded up to the next value squash can take.
    int x = -LOGIT_MAX;
    for (int p = 0; p < PROB_ONE; p++) {
        while (x < LOGIT_MAX && t.squash[x + LOGIT_MAX] < p) x++;
        t.stretch[p] = int16_t(x);
    }
    return t;
}

inline constexpr LogisticTables LOGISTIC = make_logistic_tables();

inline int squash(int x) {
    if (x > LOGIT_MAX) x = LOGIT_MAX;
    if (x < -LOGIT_MAX) x = -LOGIT_MAX;
    return LOGISTIC.squash[x + LOGIT_MAX];
}

inline int stretch(int p) { return LOGISTIC.stretch[p]; }

}  // namespace tessaloom::fastq
