// Speed of the scalar 4x16 kernels (4-way and 32-way, both orders), encode
// and decode, next to memcpy of the same buffers.
//
//   nice bench_rans16_kernels [Google Benchmark flags]
//   e.g. --benchmark_filter='x4/.*/all$'  (the 4-way kernels over the corpus)
//
// Inputs: the first 1062928 bytes (the block size of rans16_bench) of every
// corpus file, one benchmark per file and "all" for the whole set in one
// pass; without the corpus, generated text-like and random buffers of that
// size.  Throughput is input (decoded) bytes per second; the counter `ratio`
// is block length / input length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rans16/kernels.h"

namespace {

constexpr size_t kBlock = 1062928;

using Encoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

struct Kernel {
    const char *name;
    Encoder enc;
    Decoder dec;
    uint32_t min_size;  // order-1 encoders refuse shorter inputs
};

const Kernel kKernels[] = {
    {"o0_x4", rans16_enc_o0_x4, rans16_dec_o0_x4, 1},
    {"o1_x4", rans16_enc_o1_x4, rans16_dec_o1_x4, 4},
    {"o0_x32", rans16_enc_o0_x32, rans16_dec_o0_x32, 1},
    {"o1_x32", rans16_enc_o1_x32, rans16_dec_o1_x32, 32},
};

struct Input {
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<Input> &inputs() {
    static std::vector<Input> v;
    return v;
}

void load_inputs() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"})
        for (const auto &e : fs::directory_iterator(fs::path(TESSALOOM_CORPUS_DIR) / sub, ec))
            if (e.is_regular_file(ec) && e.path().extension() != ".md" && e.path().extension() != ".py")
                paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path &p : paths) {
        std::ifstream f(p, std::ios::binary);
        std::vector<uint8_t> d(std::istreambuf_iterator<char>(f), {});
        if (d.size() > kBlock) d.resize(kBlock);
        if (!d.empty()) inputs().push_back({p.filename().string(), std::move(d)});
    }
    if (!inputs().empty()) return;
    std::mt19937 rng(1);
    std::vector<uint8_t> text(kBlock), noise(kBlock);
    uint8_t prev = 'a';
    for (auto &b : text) {
        const uint32_t r = rng() % 16;
        b = uint8_t('a' + (prev * 7 + (r < 9 ? 0 : r < 13 ? 13 : r < 15 ? 26 : 39)) % 26);
        prev = b;
    }
    for (auto &b : noise) b = uint8_t(rng());
    inputs().push_back({"generated_text", std::move(text)});
    inputs().push_back({"generated_random", std::move(noise)});
}

// The inputs a benchmark runs over: one file, or all of them (index -1).
std::vector<const Input *> selection(int index) {
    std::vector<const Input *> v;
    for (size_t i = 0; i < inputs().size(); i++)
        if (index < 0 || int(i) == index) v.push_back(&inputs()[i]);
    return v;
}

void bench_encode(benchmark::State &state, Kernel k, int index) {
    const auto files = selection(index);
    std::vector<uint8_t> out(2 * kBlock + 300000);
    size_t bytes = 0, coded = 0;
    for (auto _ : state) {
        bytes = coded = 0;
        for (const Input *f : files) {
            if (f->data.size() < k.min_size) continue;
            uint32_t size = uint32_t(out.size());
            if (!k.enc(f->data.data(), uint32_t(f->data.size()), out.data(), &size)) {
                state.SkipWithError("encoder failed");
                return;
            }
            bytes += f->data.size();
            coded += size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["ratio"] = bytes ? double(coded) / double(bytes) : 0;
}

void bench_decode(benchmark::State &state, Kernel k, int index) {
    const auto files = selection(index);
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> out(kBlock);
    size_t bytes = 0;
    for (const Input *f : files) {
        if (f->data.size() < k.min_size) continue;
        uint32_t size = 0;
        uint8_t *b = k.enc(f->data.data(), uint32_t(f->data.size()), nullptr, &size);
        blocks.emplace_back(b, b + size);
        std::free(b);
        bytes += f->data.size();
    }
    for (auto _ : state) {
        size_t i = 0;
        for (const Input *f : files) {
            if (f->data.size() < k.min_size) continue;
            const auto &b = blocks[i++];
            if (!k.dec(b.data(), uint32_t(b.size()), out.data(), uint32_t(f->data.size()))) {
                state.SkipWithError("decoder failed");
                return;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void bench_memcpy(benchmark::State &state, int index) {
    const auto files = selection(index);
    std::vector<uint8_t> out(kBlock);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const Input *f : files) {
            std::memcpy(out.data(), f->data.data(), f->data.size());
            bytes += f->data.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void register_all() {
    for (int index = -1; index < int(inputs().size()); index++) {
        const std::string file = index < 0 ? "all" : inputs()[size_t(index)].name;
        benchmark::RegisterBenchmark(("memcpy/" + file).c_str(), bench_memcpy, index);
        for (const Kernel &k : kKernels) {
            benchmark::RegisterBenchmark((std::string(k.name) + "/enc/" + file).c_str(), bench_encode, k,
                                         index);
            benchmark::RegisterBenchmark((std::string(k.name) + "/dec/" + file).c_str(), bench_decode, k,
                                         index);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    load_inputs();
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
