// Throughput and ratio of the adaptive arithmetic codec's four payload
// coders, through the container, on every corpus file (zlib level 6 beside
// them as a familiar reference when available).
//
//   bench_range [--benchmark_filter=REGEX] [--benchmark_min_time=0.2]
//
// Each row is <codec>/<encode|decode>/<file>; bytes_per_second counts input
// (uncompressed) bytes, and the counter `ratio` is compressed / original.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bench_corpus.h"
#include "tessaloom/range.h"
#if TESSALOOM_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Row {
    std::string name;
    int flags;
};
const Row kRows[] = {
    {"range_o0", 0x00},
    {"range_o1", 0x01},
    {"range_o0_rle", FLAG_RLE},
    {"range_o1_rle", FLAG_RLE | 1},
    {"range_o1_rle_pack", FLAG_PACK | FLAG_RLE | 1},
};

Bytes range_encode(const Bytes &in, int flags) {
    Bytes out(size_t(range_compress_bound(uint32_t(in.size()), flags)));
    uint32_t size = uint32_t(out.size());
    if (!range_compress_into(in.data(), uint32_t(in.size()), out.data(), &size, flags)) return {};
    out.resize(size);
    return out;
}

void bench_encode(benchmark::State &state, const Bytes *in, int flags) {
    Bytes out(size_t(range_compress_bound(uint32_t(in->size()), flags)));
    uint32_t size = 0;
    for (auto _ : state) {
        size = uint32_t(out.size());
        if (!range_compress_into(in->data(), uint32_t(in->size()), out.data(), &size, flags)) {
            state.SkipWithError("encode failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size()));
    state.counters["ratio"] = double(size) / double(in->size());
}

void bench_decode(benchmark::State &state, const Bytes *in, int flags) {
    const Bytes enc = range_encode(*in, flags);
    Bytes out(in->size());
    for (auto _ : state) {
        uint32_t size = uint32_t(out.size());
        if (!range_uncompress_into(enc.data(), uint32_t(enc.size()), out.data(), &size) ||
            size != in->size()) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != *in) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size()));
    state.counters["ratio"] = double(enc.size()) / double(in->size());
}

#if TESSALOOM_HAVE_ZLIB
void bench_zlib(benchmark::State &state, const Bytes *in, bool decode) {
    uLongf bound = compressBound(uLong(in->size()));
    Bytes enc(bound);
    compress2(enc.data(), &bound, in->data(), uLong(in->size()), 6);
    enc.resize(bound);
    Bytes out(decode ? in->size() : compressBound(uLong(in->size())));
    for (auto _ : state) {
        uLongf n = uLongf(out.size());
        const int rc = decode ? uncompress(out.data(), &n, enc.data(), uLong(enc.size()))
                              : compress2(out.data(), &n, in->data(), uLong(in->size()), 6);
        if (rc != Z_OK) {
            state.SkipWithError("zlib failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size()));
    state.counters["ratio"] = double(enc.size()) / double(in->size());
}
#endif

}  // namespace

int main(int argc, char **argv) {
    static const auto files = benchsupport::load_corpus();
    if (files.empty()) std::fprintf(stderr, "no corpus at %s\n", TESSALOOM_CORPUS_DIR);
    for (const auto &[name, data] : files) {
        if (data.empty()) continue;
        for (const Row &r : kRows) {
            benchmark::RegisterBenchmark((r.name + "/encode/" + name).c_str(), bench_encode, &data,
                                         r.flags)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((r.name + "/decode/" + name).c_str(), bench_decode, &data,
                                         r.flags)
                ->Unit(benchmark::kMillisecond);
        }
#if TESSALOOM_HAVE_ZLIB
        benchmark::RegisterBenchmark(("zlib6/encode/" + name).c_str(), bench_zlib, &data, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib6/decode/" + name).c_str(), bench_zlib, &data, true)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
