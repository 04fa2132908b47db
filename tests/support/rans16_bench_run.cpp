#include "support/rans16_bench_run.h"

#include <random>
#include <sstream>

namespace benchrun {

bool parse_records(const Bytes &file, std::vector<Record> &records) {
    records.clear();
    size_t p = 0;
    while (p < file.size()) {
        if (file.size() - p < 4) return false;
        uint32_t m = uint32_t(file[p]) | uint32_t(file[p + 1]) << 8 | uint32_t(file[p + 2]) << 16 |
                     uint32_t(file[p + 3]) << 24;
        p += 4;
        if (file.size() - p < m) return false;
        records.push_back({m, Bytes(file.begin() + p, file.begin() + p + m)});
        p += m;
    }
    return true;
}

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes skewed_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> symbol(0.3), run(0.5);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        uint8_t c = uint8_t('A' + symbol(rng) % 20);
        for (int r = 1 + run(rng); r > 0 && b.size() < n; --r) b.push_back(c);
    }
    return b;
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = uint8_t(rng() >> 24);
    return b;
}

int count_lines_starting(const std::string &text, const std::string &prefix) {
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) n += line.rfind(prefix, 0) == 0;
    return n;
}

const char *BenchProgram::program() const {
#ifdef TESSALOOM_RANS16_BENCH
    return TESSALOOM_RANS16_BENCH;
#else
    return nullptr;
#endif
}

}  // namespace benchrun
