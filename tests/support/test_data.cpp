#include "support/test_data.h"

#include <algorithm>
#include <random>

namespace testsupport {

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, int alphabet) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(rng() % uint32_t(alphabet));
    return v;
}

std::vector<uint8_t> skewed_bytes(size_t n, uint32_t seed, double p) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> g(p);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(std::min(g(rng), 255));
    return v;
}

std::vector<uint8_t> run_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(n);
    while (v.size() < n) {
        const uint8_t sym = uint8_t("ACGTN"[rng() % 5]);
        const size_t len = std::min<size_t>(1 + rng() % 300, n - v.size());
        v.insert(v.end(), len, sym);
    }
    return v;
}

std::vector<uint8_t> byte_run_bytes(size_t n, uint32_t seed, uint32_t max_run) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(n);
    while (v.size() < n) {
        const size_t len = std::min<size_t>(1 + rng() % max_run, n - v.size());
        v.insert(v.end(), len, uint8_t(rng()));
    }
    return v;
}

std::vector<uint8_t> dominant_bytes(uint8_t dominant, size_t count) {
    std::vector<uint8_t> v;
    v.reserve(256 + count);
    for (int b = 0; b < 256; b++) v.push_back(uint8_t(b));
    v.insert(v.end(), count, dominant);
    return v;
}

std::vector<uint8_t> rare_symbol_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n, 'x');
    for (auto &b : v)
        if (rng() % 5000 == 0) b = uint8_t(rng());
    return v;
}

std::vector<uint8_t> sparse_bytes(size_t n, uint32_t percent, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n, 0);
    for (auto &b : v)
        if (rng() % 100 < percent) b = uint8_t(rng());
    return v;
}

std::vector<uint8_t> markov_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    // Each byte picks one of four successors of the previous byte, from a
    // 40-letter alphabet, with uneven odds.
    std::vector<uint8_t> v(n);
    uint8_t prev = 'a';
    for (auto &b : v) {
        const uint32_t r = rng() % 16;
        const uint32_t pick = r < 9 ? 0 : r < 13 ? 1 : r < 15 ? 2 : 3;
        b = uint8_t('0' + (prev * 7 + pick * 13) % 40);
        prev = b;
    }
    return v;
}

}  // namespace testsupport
