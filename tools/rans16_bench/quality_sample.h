// Synthetic sequencing-quality data: the default input of the main job and
// of the comparison benchmark when no real data are at hand.
//
// Lines of 100 Phred+33 characters and a newline, one per read, shaped like
// the quality strings of short-read instruments: each read has its own level
// (most reads good, a tenth poor), qualities drift down along the read as a
// random walk (mostly flat) pulled toward that falling level, with occasional single-base
// dips, and some reads end in a run of '#' (Q2).  The walk makes neighbouring
// symbols depend on each other, so order-1 models gain over order 0, as they
// do on real qualities.  The output depends only on n (fixed seed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quality_sample {

constexpr int READ_LENGTH = 100;

// splitmix64: small, fast, and the same sequence on every platform.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
};

// n bytes of quality lines (the last line is cut at n).
inline std::vector<uint8_t> generate(size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    Random rng{0x7E55A100Du};
    while (out.size() < n) {
        const bool poor = rng.below(10) == 0;
        const int level = poor ? 14 + rng.below(10) : 32 + rng.below(7);
        const int fall = 4 + rng.below(10);  // drop of the level over the read
        const int tail = rng.below(100) < 8 ? 40 + rng.below(READ_LENGTH - 40) : READ_LENGTH;
        int q = level;
        for (int i = 0; i < READ_LENGTH && out.size() < n; ++i) {
            const int target = level - fall * i / READ_LENGTH;
            // Mostly unchanged, else a step of 1 or 2, pulled toward the target.
            static constexpr int8_t steps[20] = {0, 0, 0, 0, 0, 0, 0, 0,  0,  0,
                                                 0, 0, 1, 1, 1, -1, -1, -1, 2, -2};
            q += steps[rng.below(20)];
            if (rng.below(4) == 0) q += (q < target) - (q > target);
            int shown = rng.below(50) == 0 ? q - 8 - rng.below(8) : q;
            if (i >= tail) shown = 2;
            if (shown < 2) shown = 2;
            if (shown > 41) shown = 41;
            if (q < 2) q = 2;
            if (q > 41) q = 41;
            out.push_back(uint8_t('!' + shown));
        }
        if (out.size() < n) out.push_back('\n');
    }
    return out;
}

}  // namespace quality_sample
