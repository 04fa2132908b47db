// Throughput and ratio of the 4x8 codec, both orders, on every corpus file.
//
//   bench_rans8 [--benchmark_filter=REGEX] [--benchmark_min_time=0.2]
//
// Each row is rans8_o<order>/<encode|decode>/<file>; bytes_per_second counts
// input (uncompressed) bytes, and the counter `ratio` is compressed / original.
// The codec allocates its results, so the timings include malloc and free.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bench_corpus.h"
#include "tessaloom/rans8.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes rans8_encode(const Bytes &in, int order) {
    uint32_t size = 0;
    uint8_t *s = rans8_compress(in.data(), uint32_t(in.size()), &size, order);
    if (!s) return {};
    Bytes out(s, s + size);
    std::free(s);
    return out;
}

void bench_encode(benchmark::State &state, const Bytes *in, int order) {
    uint32_t size = 0;
    for (auto _ : state) {
        uint8_t *s = rans8_compress(in->data(), uint32_t(in->size()), &size, order);
        if (!s) {
            state.SkipWithError("encode failed");
            return;
        }
        benchmark::DoNotOptimize(s);
        std::free(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size()));
    state.counters["ratio"] = double(size) / double(in->size());
}

void bench_decode(benchmark::State &state, const Bytes *in, int order) {
    const Bytes enc = rans8_encode(*in, order);
    bool same = true;
    for (auto _ : state) {
        uint32_t size = 0;
        uint8_t *r = rans8_uncompress(enc.data(), uint32_t(enc.size()), &size);
        if (!r || size != in->size()) {
            std::free(r);
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(r);
        same = std::equal(in->begin(), in->end(), r);
        std::free(r);
    }
    if (!same) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size()));
    state.counters["ratio"] = double(enc.size()) / double(in->size());
}

}  // namespace

int main(int argc, char **argv) {
    static const auto files = benchsupport::load_corpus();
    if (files.empty()) std::fprintf(stderr, "no corpus at %s\n", TESSALOOM_CORPUS_DIR);
    for (const auto &[name, data] : files) {
        if (data.empty()) continue;
        for (int order : {0, 1}) {
            const std::string row = "rans8_o" + std::to_string(order);
            benchmark::RegisterBenchmark((row + "/encode/" + name).c_str(), bench_encode, &data, order)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((row + "/decode/" + name).c_str(), bench_decode, &data, order)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
