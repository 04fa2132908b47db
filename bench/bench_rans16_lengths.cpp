// Two lengths of the same data through the 4x16 container, interleaved:
// each pair of timings codes the first n1 and the first n2 bytes of a file
// back to back (the order swapped every other pair), so that a slow spell
// of a shared machine falls on both.  Prints the medians of both lengths'
// speeds and the median over the pairs of n1's speed over n2's: a length
// at which the 32 order-1 segments alias in the cache shows as a ratio
// below 1.
//
//     bench_rans16_lengths FILE FLAGS N1 N2 [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/pin.h"
#include "tessaloom/rans16.h"

namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_rans16_lengths FILE FLAGS N1 N2 [PAIRS]\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "bench_rans16_lengths: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data;
    for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(uint8_t(c));
    std::fclose(f);
    const int flags = int(std::strtol(argv[2], nullptr, 0));
    const uint32_t n[2] = {uint32_t(std::strtoul(argv[3], nullptr, 0)), uint32_t(std::strtoul(argv[4], nullptr, 0))};
    const int pairs = argc > 5 ? std::atoi(argv[5]) : 101;
    if (n[0] > data.size() || n[1] > data.size() || n[0] == 0 || n[1] == 0 || pairs < 1) {
        std::fprintf(stderr, "bench_rans16_lengths: lengths must be 1 .. %zu, pairs at least 1\n", data.size());
        return 2;
    }
    const uint32_t cap = rans16_compress_bound(std::max(n[0], n[1]), flags);
    std::vector<uint8_t> stream[2], scratch(cap), out(std::max(n[0], n[1]));
    for (int k = 0; k < 2; k++) {
        uint32_t size = cap;
        stream[k].resize(cap);
        if (!rans16_compress_into(data.data(), n[k], stream[k].data(), &size, flags)) return 1;
        stream[k].resize(size);
    }
    std::printf("%s; flags 0x%02X; %d pairs\n", benchsupport::pin_to_one_core(), unsigned(flags), pairs);
    std::vector<double> enc[2], dec[2], enc_ratio, dec_ratio;
    for (int p = 0; p < pairs; p++) {
        for (int j = 0; j < 2; j++) {
            const int k = p % 2 ? 1 - j : j;
            uint32_t size = cap, back = n[k];
            const double t0 = seconds();
            const bool ok_enc = rans16_compress_into(data.data(), n[k], scratch.data(), &size, flags);
            const double t1 = seconds();
            const bool ok_dec = rans16_uncompress_into(stream[k].data(), uint32_t(stream[k].size()), out.data(), &back);
            const double t2 = seconds();
            if (!ok_enc || !ok_dec || back != n[k] || !std::equal(out.begin(), out.begin() + n[k], data.begin())) {
                std::fprintf(stderr, "bench_rans16_lengths: round trip of %u bytes failed\n", n[k]);
                return 1;
            }
            enc[k].push_back(n[k] / (t1 - t0) / 1e6);
            dec[k].push_back(n[k] / (t2 - t1) / 1e6);
        }
        enc_ratio.push_back(enc[0].back() / enc[1].back());
        dec_ratio.push_back(dec[0].back() / dec[1].back());
    }
    for (int k = 0; k < 2; k++)
        std::printf("n = %u: encode %.0f MB/s, decode %.0f MB/s\n", n[k], median(enc[k]), median(dec[k]));
    std::printf("n = %u over n = %u: encode %.3f, decode %.3f\n", n[0], n[1], median(enc_ratio), median(dec_ratio));
    return 0;
}
