// The batch decoder against single calls, in one process: corpus files cut
// into blocks of one size, each block a stream of one flag set; a pass
// decodes every block once by rans16_uncompress_into calls and once by one
// rans16_uncompress_batch call (the two in alternating order from pass to
// pass).  A row reports each way's median speed over the passes (21 unless
// told) and the median and quartiles of the batch's speed-up within a pass
// (single time / batch time), the figure to read on a shared machine.
//
//   taskset -c N bench_rans16_batch [-m mask] [-p passes] [-f flags] [-k block] [file ...]
//
// Without files: the corpus files below.  -m sets the processor mask
// (rans16_set_cpu) for the whole run; -f and -k keep one flag set or one
// block size; -p 1 makes a run short enough for callgrind, whose counts
// (valgrind --tool=callgrind --toggle-collect=rans16_uncompress_batch, then
// --toggle-collect=rans16_uncompress_into) compare the instructions of the
// two ways.  The flag sets are those of the kernels a batch could run side
// by side (order-0 32-way, 0x04 and 0x14) and others; a batch must not lose
// to single calls anywhere (speed-up >= 0.98).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bench_corpus.h"
#include "support/pin.h"
#include "tessaloom/rans16.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr size_t kRowBytes = size_t(8) << 20;  // decoded bytes per pass and method

const char *const kDefaultFiles[] = {
    "derived/fq_ERR127302_qual_concat.bin",
    "derived/text_en_canterbury4_concat.txt",
    "derived/fq_nanopore_qual_lines_nl.txt",
    "derived/dna_human_chr22_20-21Mb_bases.txt",
};

struct Row {
    std::vector<Bytes> streams;
    std::vector<uint32_t> lens;
    size_t total = 0;
};

// Blocks of `block` bytes taken in turn from the files until kRowBytes.
Row make_row(const std::vector<Bytes> &files, size_t block, int flags) {
    Row r;
    for (size_t off = 0; r.total < kRowBytes; off += block) {
        bool any = false;
        for (const Bytes &f : files) {
            if (off + block > f.size() || r.total >= kRowBytes) continue;
            any = true;
            uint32_t size = 0;
            uint8_t *s = rans16_compress(f.data() + off, uint32_t(block), &size, flags);
            if (!s) std::abort();
            r.streams.emplace_back(s, s + size);
            std::free(s);
            r.lens.push_back(uint32_t(block));
            r.total += block;
        }
        if (!any) break;
    }
    return r;
}

// The q-quantile (0 <= q <= 1) by the nearest rank.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char **argv) {
    int mask = 0xFFFF, passes = 21, only_flags = -1;
    size_t only_block = 0;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        const bool value = i + 1 < argc;
        if (!std::strcmp(argv[i], "-m") && value) {
            mask = int(std::strtol(argv[++i], nullptr, 0));
        } else if (!std::strcmp(argv[i], "-p") && value) {
            passes = std::max(1, int(std::strtol(argv[++i], nullptr, 0)));
        } else if (!std::strcmp(argv[i], "-f") && value) {
            only_flags = int(std::strtol(argv[++i], nullptr, 0));
        } else if (!std::strcmp(argv[i], "-k") && value) {
            only_block = size_t(std::strtoul(argv[++i], nullptr, 0));
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty())
        for (const char *name : kDefaultFiles) paths.push_back(benchsupport::corpus_path(name));
    std::vector<Bytes> files;
    for (const std::string &p : paths) {
        Bytes b = benchsupport::read_file(p);
        if (b.empty()) {
            std::fprintf(stderr, "bench_rans16_batch: cannot read %s\n", p.c_str());
            return 1;
        }
        files.push_back(std::move(b));
    }
    rans16_set_cpu(mask);
    std::printf("bench_rans16_batch: %s, cpu mask 0x%X, median of %d passes, %zu MiB a pass\n",
                benchsupport::pin_to_one_core(), unsigned(mask), passes, kRowBytes >> 20);
    std::printf("%8s %6s %8s %12s %12s %8s %15s\n", "block", "flags", "streams", "single MB/s", "batch MB/s",
                "speed-up", "quartiles");
    for (size_t block : {size_t(16) << 10, size_t(64) << 10, size_t(256) << 10, size_t(1) << 20}) {
        for (int flags : {0x04, 0x14, 0x00, 0x05, 0xC5}) {
            if ((only_flags >= 0 && flags != only_flags) || (only_block && block != only_block)) continue;
            const Row r = make_row(files, block, flags);
            const size_t n = r.streams.size();
            if (n == 0) continue;
            std::vector<Bytes> outs(n, Bytes(block));
            std::vector<const uint8_t *> in(n);
            std::vector<uint32_t> in_size(n), out_size(n);
            std::vector<uint8_t *> out(n);
            for (size_t i = 0; i < n; i++) {
                in[i] = r.streams[i].data();
                in_size[i] = uint32_t(r.streams[i].size());
                out[i] = outs[i].data();
            }
            std::vector<double> ts, tb;
            for (int pass = 0; pass < passes; pass++) {
                for (int half = 0; half < 2; half++) {
                    const bool batch = (half == 0) == (pass % 2 == 0);
                    const auto t0 = Clock::now();
                    if (batch) {
                        std::copy(r.lens.begin(), r.lens.end(), out_size.begin());
                        if (rans16_uncompress_batch(uint32_t(n), in.data(), in_size.data(), out.data(),
                                                    out_size.data()) != 0)
                            std::abort();
                    } else {
                        for (size_t i = 0; i < n; i++) {
                            uint32_t sz = r.lens[i];
                            if (!rans16_uncompress_into(in[i], in_size[i], out[i], &sz)) std::abort();
                        }
                    }
                    (batch ? tb : ts).push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                }
            }
            std::vector<double> up(ts.size());
            for (size_t i = 0; i < ts.size(); i++) up[i] = ts[i] / tb[i];
            const double mb = double(r.total) / 1e6;
            std::printf("%8zu %#6x %8zu %12.0f %12.0f %8.3f %7.3f-%.3f\n", block, unsigned(flags), n,
                        mb / quantile(ts, 0.5), mb / quantile(tb, 0.5), quantile(up, 0.5), quantile(up, 0.25),
                        quantile(up, 0.75));
        }
    }
    return 0;
}
