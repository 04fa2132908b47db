// Speed of every 32-way 4x16 kernel variant (scalar, SSE4.1, AVX2) next to
// the 4-way scalar kernels and memcpy, both orders, on blocks of 1062928
// bytes (the block size of rans16_bench) cut from corpus files.
//
//   nice bench_rans16_simd [--all-files] [Google Benchmark flags]
//
// By default the files are those with full-resolution quality scores and the
// English text; --all-files takes every corpus file.  Throughput is input
// (decoded) bytes per second; `ratio` is block length / input length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rans16/kernels.h"
#include "rans16/rans_step.h"
#include "harness/isa.h"

namespace {

constexpr size_t kBlock = 1062928;

using Encoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

using harness::cpu_has;
using harness::Isa;

struct Variant {
    const char *name;
    int order;
    Encoder enc;  // null: no encoder of this family (SSE4.1)
    Decoder dec;
    Encoder block_source;  // encoder whose blocks the decoder reads
    Isa isa_enc, isa_dec;
};

const Variant kVariants[] = {
    {"x4", 0, rans16_enc_o0_x4, rans16_dec_o0_x4, rans16_enc_o0_x4, Isa::scalar, Isa::scalar},
    {"x32", 0, rans16_enc_o0_x32, rans16_dec_o0_x32, rans16_enc_o0_x32, Isa::scalar, Isa::scalar},
    {"sse4", 0, nullptr, rans16_dec_o0_sse4, rans16_enc_o0_x32, Isa::scalar, Isa::sse4},
    {"avx2", 0, rans16_enc_o0_avx2, rans16_dec_o0_avx2, rans16_enc_o0_x32, Isa::avx2, Isa::avx2},
    {"x4", 1, rans16_enc_o1_x4, rans16_dec_o1_x4, rans16_enc_o1_x4, Isa::scalar, Isa::scalar},
    {"x32", 1, rans16_enc_o1_x32, rans16_dec_o1_x32, rans16_enc_o1_x32, Isa::scalar, Isa::scalar},
    {"sse4", 1, nullptr, rans16_dec_o1_sse4, rans16_enc_o1_x32, Isa::scalar, Isa::sse4},
    {"avx2", 1, rans16_enc_o1_avx2, rans16_dec_o1_avx2, rans16_enc_o1_x32, Isa::avx2, Isa::avx2},
};

struct Input {
    std::string name;
    std::vector<uint8_t> block;
};

std::vector<Input> &inputs() {
    static std::vector<Input> v;
    return v;
}

// Full-resolution quality streams (not the binned ones) and the English text.
bool wanted(const std::string &base, bool all) {
    if (all) return true;
    const bool qual = base.rfind("fq_", 0) == 0 && base.find("_qual") != std::string::npos &&
                      base.find("bin_") == std::string::npos;
    return qual || base == "text_en_canterbury4_concat.txt";
}

// The first block of every wanted file of the corpus (orig/ and derived/).
void load_inputs(bool all) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"})
        for (const auto &e : fs::directory_iterator(fs::path(TESSALOOM_CORPUS_DIR) / sub, ec))
            if (e.is_regular_file() && wanted(e.path().filename().string(), all)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &f : files) {
        std::ifstream is(f, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
        if (data.size() > kBlock) data.resize(kBlock);
        if (data.size() >= 1001) inputs().push_back({f.filename().string(), std::move(data)});
    }
}

void encode_bench(benchmark::State &state, const Variant *v, const Input *in) {
    if (!cpu_has(v->isa_enc)) return state.SkipWithError("instruction set not available");
    const uint32_t n = uint32_t(in->block.size());
    const uint32_t cap = uint32_t(tessaloom::rans16_kernel_capacity(n, v->order));
    std::vector<uint8_t> buf(cap);
    uint32_t size = 0;
    for (auto _ : state) {
        size = cap;
        if (!v->enc(in->block.data(), n, buf.data(), &size)) return state.SkipWithError("encoder failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
    state.counters["ratio"] = double(size) / n;
}

void decode_bench(benchmark::State &state, const Variant *v, const Input *in) {
    if (!cpu_has(v->isa_dec)) return state.SkipWithError("instruction set not available");
    const uint32_t n = uint32_t(in->block.size());
    uint32_t size = 0;
    uint8_t *block = v->block_source(in->block.data(), n, nullptr, &size);
    if (!block) return state.SkipWithError("encoder failed");
    std::vector<uint8_t> coded(block, block + size), out(n);
    std::free(block);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v->dec(coded.data(), uint32_t(coded.size()), out.data(), n));
        benchmark::ClobberMemory();
    }
    if (out != in->block) return state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
    state.counters["ratio"] = double(coded.size()) / n;
}

void memcpy_bench(benchmark::State &state, const Input *in) {
    std::vector<uint8_t> out(in->block.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in->block.data(), in->block.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->block.size()));
}

}  // namespace

int main(int argc, char **argv) {
    bool all = false;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--all-files") == 0)
            all = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    load_inputs(all);
    if (inputs().empty()) {
        std::fprintf(stderr, "no corpus files at %s\n", TESSALOOM_CORPUS_DIR);
        return 1;
    }
    for (const Input &in : inputs()) {
        benchmark::RegisterBenchmark(("memcpy/" + in.name).c_str(), memcpy_bench, &in)->MinTime(0.1);
        for (const Variant &v : kVariants) {
            const std::string tag = std::string("o") + char('0' + v.order) + "/" + v.name + "/" + in.name;
            if (v.enc) benchmark::RegisterBenchmark(("enc/" + tag).c_str(), encode_bench, &v, &in)->MinTime(0.2);
            benchmark::RegisterBenchmark(("dec/" + tag).c_str(), decode_bench, &v, &in)->MinTime(0.2);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
