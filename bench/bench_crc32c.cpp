// CRC-32C kernels of the frame check (codec/frame), on the same
// buffers in one process: the table loop against the processor's
// instruction (where it has one) and the kernel crc32c() chooses.
//
//     build/release/bench/bench_crc32c --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/checksum.h"
#include "frame/checksum_kernels.h"

namespace {

const std::vector<uint8_t> &buffer() {
    static const std::vector<uint8_t> b = [] {
        std::vector<uint8_t> v(size_t(1) << 20);
        std::mt19937 rng(5);
        for (auto &x : v) x = uint8_t(rng());
        return v;
    }();
    return b;
}

void run(benchmark::State &state, tessaloom::frame::Crc32cFn fn) {
    if (!fn) {
        state.SkipWithError("not on this processor");
        return;
    }
    const std::vector<uint8_t> &b = buffer();
    const size_t n = size_t(state.range(0));
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = fn(b.data(), n, crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

uint32_t chosen(const uint8_t *p, size_t n, uint32_t c) { return tessaloom::frame::crc32c(p, n, c); }

void BM_Table(benchmark::State &s) { run(s, tessaloom::frame::crc32c_table); }
void BM_Sse42(benchmark::State &s) { run(s, tessaloom::frame::crc32c_sse42_if_supported()); }
void BM_Armv8(benchmark::State &s) { run(s, tessaloom::frame::crc32c_armv8_if_supported()); }
void BM_Chosen(benchmark::State &s) { run(s, chosen); }

// 4 KB, 64 KB (in L2) and 1 MiB (a frame block's order of size).
#define SIZES Arg(4096)->Arg(65536)->Arg(1 << 20)
BENCHMARK(BM_Table)->SIZES;
BENCHMARK(BM_Sse42)->SIZES;
BENCHMARK(BM_Armv8)->SIZES;
BENCHMARK(BM_Chosen)->SIZES;

}  // namespace

BENCHMARK_MAIN();
