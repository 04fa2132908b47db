// Thread scaling of the tessaloom pipeline: the whole corpus as one stream
// (files one after the other), compressed and decompressed with 1, 2, 4 ...
// threads up to the processors this process may use, median of several
// passes each.  Run it pinned to the cores it should measure, e.g.
//
//   taskset -c 4-11 bench_tessaloom_threads [-B SIZE] [-n PASSES] [FILE...]
//
// Prints per thread count the seconds and MB/s of each direction and the
// speed-up over one thread (the pipeline's target: at least 0.8 x N).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform.h"
#include "strict_number.h"
#include "support/bench_corpus.h"
#include "pipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

std::FILE *temp_with(const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::tmpfile();
    if (f) std::fwrite(bytes.data(), 1, bytes.size(), f);
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    uint64_t block = uint64_t(TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE), passes = 5;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-B") && i + 1 < argc) {
            if (tool::parse_size(argv[++i], TESSALOOM_FRAME_MIN_BLOCK_SIZE, TESSALOOM_FRAME_MAX_BLOCK_SIZE, block) != tool::NumberStatus::ok)
                return 2;
        } else if (!std::strcmp(argv[i], "-n") && i + 1 < argc) {
            if (tool::parse_unsigned(argv[++i], tool::decimal_or_hex, 1, UINT64_MAX, passes) != tool::NumberStatus::ok)
                return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty())
        for (const std::string &name : benchsupport::corpus_names()) files.push_back(benchsupport::corpus_path(name));
    std::vector<uint8_t> all;
    for (const std::string &f : files) {
        const std::vector<uint8_t> d = benchsupport::read_file(f);
        all.insert(all.end(), d.begin(), d.end());
    }
    std::FILE *raw = temp_with(all);
    std::FILE *framed = std::tmpfile();
    std::FILE *sink = std::fopen("/dev/null", "wb");
    if (!raw || !framed || !sink) return 1;
    {
        std::rewind(raw);
        tsl::Totals t;
        tsl::EncodeSettings s;
        s.block_size = uint32_t(block);
        if (!tsl::compress_stream(raw, framed, s, nullptr, t).empty()) return 1;
        std::fflush(framed);
    }
    const int cores = platform::usable_processors();
    std::printf("%zu bytes, block %llu, %llu passes, %d processors\n", all.size(), (unsigned long long)block,
                (unsigned long long)passes, cores);
    std::printf("%7s %9s %9s %8s %9s %9s %8s\n", "threads", "enc s", "enc MB/s", "speedup", "dec s", "dec MB/s",
                "speedup");
    double enc1 = 0, dec1 = 0;
    std::vector<int> counts;
    for (int t = 1; t < cores; t *= 2) counts.push_back(t);
    counts.push_back(cores);
    for (int t : counts) {
        std::vector<double> enc, dec;
        for (uint64_t p = 0; p < passes; ++p) {
            tsl::Totals a, b;
            tsl::EncodeSettings s;
            s.block_size = uint32_t(block);
            s.threads = t;
            std::rewind(raw);
            auto t0 = Clock::now();
            if (!tsl::compress_stream(raw, sink, s, nullptr, a).empty()) return 1;
            auto t1 = Clock::now();
            std::rewind(framed);
            if (!tsl::decompress_stream(framed, sink, tsl::DecodeMode::decode, t, nullptr, nullptr, b).empty()) return 1;
            auto t2 = Clock::now();
            enc.push_back(std::chrono::duration<double>(t1 - t0).count());
            dec.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        const double e = median(enc), d = median(dec);
        if (t == 1) enc1 = e, dec1 = d;
        std::printf("%7d %9.3f %9.1f %8.2f %9.3f %9.1f %8.2f\n", t, e, all.size() / e / 1e6, enc1 / e, d,
                    all.size() / d / 1e6, dec1 / d);
    }
    return 0;
}
