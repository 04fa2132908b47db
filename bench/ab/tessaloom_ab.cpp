// tessaloom_ab: two builds of the shared library timed against each other in
// one process, pass by pass, so that the ratio of a change's speed to its
// parent's is measured on the same core in the same moments.
//
//   tessaloom_ab [-p passes] [-b block-bytes] [-c row-filter] A-LIBS B-LIBS file...
//
// A-LIBS and B-LIBS are comma-separated lists of shared objects, each list
// loaded on its own (RTLD_LOCAL, so the two builds' like-named symbols never
// meet): normally libtessaloom.so of the two builds, optionally followed by a
// shared object exporting the early 32-way codec as the reference shim does
// (rans32_shim_compress, rans32_shim_uncompress).  A row runs when both sides
// export its functions and this processor can run it; -c keeps the rows
// whose name contains any of several comma-separated texts.
//
// The 4x16 kernel rows (o0/o1 by x4, x32, sse4, avx2) time each kernel as a
// shared library's user reaches it: the kernels are internal and a shared
// library exports only the container, so a row calls rans16_compress_into
// and rans16_uncompress_into with the width bit that picks the kernel's
// block format and sets the side's processor mask (rans16_set_cpu) to the
// families that pick its variant: x4 flags 0x00/0x01; x32 0x04/0x05 with
// mask 0; sse4 the same flags with CPU_DEC_SSE4 (no SSE4.1 encoder exists:
// the scalar 32-way one encodes); avx2 with CPU_ENC_AVX2 | CPU_DEC_AVX2.
// Every 4x16 call sets its row's mask first (the container rows' is 0xFFFF,
// the library's default), so rows never inherit another's.  Beside the
// kernel a call adds the container's header (a flags byte and the length)
// and its size rules; a row whose stream is not the kernel's block (blocks
// of up to 1000 bytes are never 32-way, a block that would not shrink is
// stored) is reported as not measured rather than timed.
//
// Separate runs of two programs do not give a ratio on a shared machine:
// slow spells of seconds move single runs by 10 to 30 %.  Here each pass
// times every row on A and on B back to back (the order swapped every other
// pass), and a row's figure is the median over the passes of B's speed over
// A's within the pass, with the quartiles beside it; the medians of each
// side's speeds are given too.  Before anything is timed each row encodes
// every block on both sides, requires the two streams to be equal (the
// stream formats are fixed) and each side to decode them exactly.
//
// Systems with dlopen only; pinned to the processor it starts on.  Output is
// Markdown on standard output; the exit status is 1 when a row failed.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "harness/isa.h"
#include "support/pin.h"
#include "support/row_filter.h"
#include "tessaloom/range.h"
#include "tessaloom/rans16.h"
#include "tessaloom/rans8.h"

namespace {

using harness::Isa;
using Bytes = std::vector<uint8_t>;

// One build of the library: its handles, searched in order.
struct Side {
    std::vector<void *> handles;

    template <class F>
    F find(const std::string &symbol) const {
        for (void *h : handles)
            if (void *f = dlsym(h, symbol.c_str())) return reinterpret_cast<F>(f);
        return nullptr;
    }
};

bool load_side(const std::string &list, Side *side) {
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string path = list.substr(at, comma - at);
        at = comma + 1;
        if (path.empty()) continue;
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "tessaloom_ab: %s\n", dlerror());
            return false;
        }
        side->handles.push_back(h);
    }
    return !side->handles.empty();
}

// A row's calls on one side, resolved once.  encode returns the stream's
// size (0 on failure) into out of capacity cap; decode must give back
// exactly n bytes.  unfit, where set, says why a stream is not what the row
// is meant to time (null when it is).
struct Calls {
    std::function<size_t(size_t n)> bound;
    std::function<size_t(const uint8_t *in, size_t n, uint8_t *out, size_t cap)> encode;
    std::function<bool(const uint8_t *in, size_t in_size, uint8_t *out, size_t n)> decode;
    std::function<const char *(const uint8_t *stream, size_t size)> unfit;
};

struct Row {
    std::string name;
    Isa isa;
    // Resolves the row's calls on a side; false when the side lacks one.
    std::function<bool(const Side &, Calls *)> bind;
};

// A container's `_into` forms: `codec` is "rans16" or "range", whose calls
// have the same shapes (range's bound is 64 bits wide).  A 4x16 row sets the
// side's processor mask to `cpu` before each call.
Row container_row(const char *name, const char *codec, int flags, int cpu = 0xFFFF,
                  Isa isa = Isa::scalar) {
    return {name, isa, [=](const Side &s, Calls *c) {
                const std::string p = std::string(codec) + "_";
                const auto b16 = s.find<decltype(&rans16_compress_bound)>(p + "compress_bound");
                const auto b64 = s.find<decltype(&range_compress_bound)>(p + "compress_bound");
                const auto e = s.find<decltype(&rans16_compress_into)>(p + "compress_into");
                const auto d = s.find<decltype(&rans16_uncompress_into)>(p + "uncompress_into");
                const bool rans16 = p == "rans16_";
                const auto set_cpu = s.find<decltype(&rans16_set_cpu)>("rans16_set_cpu");
                auto select = [=] {
                    if (rans16) set_cpu(cpu);
                };
                c->bound = [=](size_t n) {
                    return rans16 ? size_t(b16(uint32_t(n), flags))
                                  : size_t(b64(uint32_t(n), flags));
                };
                c->encode = [=](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
                    select();
                    uint32_t size = uint32_t(cap);
                    return e(in, uint32_t(n), out, &size, flags) ? size : 0;
                };
                c->decode = [=](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
                    select();
                    uint32_t size = uint32_t(n);
                    return d(in, uint32_t(in_size), out, &size) && size == n;
                };
                return b16 && e && d && (!rans16 || set_cpu);
            }};
}

// A 4x16 kernel as the container reaches it: the order and width in the
// flags, the variant by the processor mask.  The stream must then be the
// kernel's block behind the header: neither stored nor of the other width.
Row kernel_row(const char *name, int flags, int cpu, Isa isa) {
    Row r = container_row(name, "rans16", flags, cpu, isa);
    r.bind = [inner = r.bind, flags](const Side &s, Calls *c) {
        if (!inner(s, c)) return false;
        c->unfit = [flags](const uint8_t *stream, size_t size) -> const char * {
            if (size == 0 || (stream[0] & FLAG_CAT)) return "the container stored the block";
            if ((stream[0] & FLAG_WIDE32) != (flags & FLAG_WIDE32))
                return "the container chose the other width (32-way needs blocks above 1000 bytes)";
            return nullptr;
        };
        return true;
    };
    return r;
}

// Takes an allocating decoder's result: true when it is exactly n bytes,
// copied to out.  The copy and the allocation are timed alike on both sides.
bool take_decoded(uint8_t *p, uint32_t size, uint8_t *out, size_t n) {
    const bool ok = p && size == n;
    if (ok) std::memcpy(out, p, n);
    std::free(p);
    return ok;
}

// The allocating forms: the 4x8 codec (its decoder reads the order from the
// stream) and the early 32-way shim (whose decoder is told the order).
Row allocating_row(const char *name, const char *codec, int order) {
    using Encode = decltype(&rans8_compress);
    using Decode32 = uint8_t *(*)(const uint8_t *, uint32_t, uint32_t *, int);
    return {name, Isa::scalar, [=](const Side &s, Calls *c) {
                const std::string p = std::string(codec) + "_";
                const auto e = s.find<Encode>(p + "compress");
                const auto d8 = s.find<decltype(&rans8_uncompress)>(p + "uncompress");
                const auto d32 = s.find<Decode32>(p + "uncompress");
                const bool rans8 = p == "rans8_";
                // Room for incompressible data and an order-1 table that
                // lists every pair of bytes (at most 3 bytes a pair).
                c->bound = [](size_t n) { return 2 * n + (size_t(1) << 18); };
                c->encode = [=](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
                    uint32_t size = 0;
                    uint8_t *q = e(in, uint32_t(n), &size, order);
                    const size_t got = q && size <= cap ? size : 0;
                    if (got) std::memcpy(out, q, got);
                    std::free(q);
                    return got;
                };
                c->decode = [=](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
                    uint32_t size = 0;
                    uint8_t *q = rans8 ? d8(in, uint32_t(in_size), &size)
                                       : d32(in, uint32_t(in_size), &size, order);
                    return take_decoded(q, size, out, n);
                };
                return e && d8;
            }};
}

std::vector<Row> all_rows() {
    return {
        kernel_row("rans16 o0 x4", 0x00, 0xFFFF, Isa::scalar),
        kernel_row("rans16 o1 x4", 0x01, 0xFFFF, Isa::scalar),
        kernel_row("rans16 o0 x32", 0x04, 0, Isa::scalar),
        kernel_row("rans16 o1 x32", 0x05, 0, Isa::scalar),
        // No SSE4.1 encoder: the scalar 32-way kernel writes what it reads.
        kernel_row("rans16 o0 sse4", 0x04, CPU_DEC_SSE4, Isa::sse4),
        kernel_row("rans16 o1 sse4", 0x05, CPU_DEC_SSE4, Isa::sse4),
        kernel_row("rans16 o0 avx2", 0x04, CPU_ENC_AVX2 | CPU_DEC_AVX2, Isa::avx2),
        kernel_row("rans16 o1 avx2", 0x05, CPU_ENC_AVX2 | CPU_DEC_AVX2, Isa::avx2),
        container_row("rans16 0x00", "rans16", 0x00),
        container_row("rans16 0x01", "rans16", 0x01),
        container_row("rans16 0x04", "rans16", 0x04),
        container_row("rans16 0x05", "rans16", 0x05),
        container_row("rans16 0xC5", "rans16", 0xC5),
        container_row("range 0x00", "range", 0x00),
        container_row("range 0x01", "range", 0x01),
        container_row("range 0x41", "range", 0x41),
        allocating_row("rans8 o0", "rans8", 0),
        allocating_row("rans8 o1", "rans8", 1),
        allocating_row("rans32 o0", "rans32_shim", 0),
        allocating_row("rans32 o1", "rans32_shim", 1),
    };
}

struct Block {
    const uint8_t *data;
    size_t size;
};

// A row's blocks encoded on one side, and its output buffer.
struct Coded {
    std::vector<Bytes> streams;
    std::vector<size_t> sizes;
    Bytes out;
};

// Encodes every block, then decodes each stream and compares it with its
// block; false when any step fails.
bool code_all(const Calls &c, const std::vector<Block> &blocks, Coded *k) {
    k->streams.resize(blocks.size());
    k->sizes.resize(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) k->streams[i].resize(c.bound(blocks[i].size));
    for (size_t i = 0; i < blocks.size(); ++i) {
        k->sizes[i] =
            c.encode(blocks[i].data, blocks[i].size, k->streams[i].data(), k->streams[i].size());
        k->out.resize(std::max(k->out.size(), blocks[i].size));
        if (!k->sizes[i] ||
            !c.decode(k->streams[i].data(), k->sizes[i], k->out.data(), blocks[i].size) ||
            std::memcmp(k->out.data(), blocks[i].data, blocks[i].size) != 0)
            return false;
    }
    return true;
}

bool same_streams(const Coded &a, const Coded &b) {
    if (a.sizes != b.sizes) return false;
    for (size_t i = 0; i < a.sizes.size(); ++i)
        if (std::memcmp(a.streams[i].data(), b.streams[i].data(), a.sizes[i]) != 0) return false;
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[size_t(q * double(v.size() - 1) + 0.5)];
}

// Seconds per pass of each side; ratio() gives B's speed over A's within
// each pass at quantile q.
struct Timing {
    std::vector<double> s[2];

    double ratio(double q) const {
        std::vector<double> r;
        for (size_t p = 0; p < s[0].size(); ++p) r.push_back(s[0][p] / s[1][p]);
        return quantile(r, q);
    }
};

struct Result {
    Timing enc, dec;
};

}  // namespace

int main(int argc, char **argv) {
    int passes = 21;
    size_t block_bytes = size_t(1) << 20;
    std::string filter;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        const std::string opt = argv[arg];
        if (opt == "-p")
            passes = std::max(3, std::atoi(argv[arg + 1]));
        else if (opt == "-b")
            block_bytes = std::max<size_t>(1, std::strtoull(argv[arg + 1], nullptr, 10));
        else if (opt == "-c")
            filter = argv[arg + 1];
        else
            break;
    }
    if (argc - arg < 3) {
        std::fprintf(stderr,
                     "usage: tessaloom_ab [-p passes] [-b block-bytes] [-c row-filter] "
                     "A-LIBS B-LIBS file...\n");
        return 2;
    }
    Side side[2];
    if (!load_side(argv[arg], &side[0]) || !load_side(argv[arg + 1], &side[1])) return 1;

    // Rows both sides have, with their calls: calls[2 * i + side].
    std::vector<Row> rows;
    std::vector<Calls> calls;
    for (Row &r : all_rows()) {
        Calls a, b;
        if (benchsupport::row_wanted(filter, r.name) && harness::cpu_has(r.isa) &&
            r.bind(side[0], &a) && r.bind(side[1], &b)) {
            rows.push_back(std::move(r));
            calls.push_back(std::move(a));
            calls.push_back(std::move(b));
        }
    }
    std::printf(
        "A: %s\nB: %s\n\nBlocks of %zu bytes; %d passes, A and B back to back in each; %s.\n"
        "Ratios are B's speed over A's within a pass: median [quartiles].\n\n",
        argv[arg], argv[arg + 1], block_bytes, passes, benchsupport::pin_to_one_core());

    // Per row over all files: sums of the logarithms of the per-file ratios.
    std::vector<double> log_dec(rows.size()), log_enc(rows.size());
    std::vector<int> files(rows.size());
    int status = 0;
    for (int f = arg + 2; f < argc; ++f) {
        std::ifstream file(argv[f], std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.is_open() || file.bad()) {
            std::fprintf(stderr, "tessaloom_ab: cannot read %s\n", argv[f]);
            return 1;
        }
        std::vector<Block> blocks;
        for (size_t at = 0; at < data.size(); at += block_bytes)
            blocks.push_back({data.data() + at, std::min(block_bytes, data.size() - at)});
        if (blocks.empty()) continue;

        // Both sides' streams must be equal; from then on both sides encode
        // into the same buffers and decode the same streams into the same
        // output, so that where the data lie (cache sets, 4 KiB aliasing
        // of loads with stores) is no difference between them.
        std::vector<Coded> coded(rows.size());
        std::vector<Bytes> scratch(blocks.size());
        std::vector<bool> ok(rows.size());
        std::vector<const char *> unfit(rows.size());  // why a row is not measured
        for (size_t i = 0; i < rows.size(); ++i) {
            Coded other;
            const bool a = code_all(calls[2 * i], blocks, &coded[i]);
            const bool b = code_all(calls[2 * i + 1], blocks, &other);
            ok[i] = a && b && same_streams(coded[i], other);
            for (size_t k = 0; ok[i] && !unfit[i] && calls[2 * i].unfit && k < blocks.size(); ++k)
                unfit[i] = calls[2 * i].unfit(coded[i].streams[k].data(), coded[i].sizes[k]);
            for (size_t b = 0; b < blocks.size(); ++b)
                scratch[b].resize(std::max(
                    {scratch[b].size(), coded[i].streams[b].size(), other.streams[b].size()}));
        }

        // Each timing covers at least 4 MiB, so that a small file's row is
        // not timed by one short call, but at most 4096 calls, so that a
        // file of a few bytes does not time a million table set-ups.
        const size_t reps = std::min<size_t>(
            4096, std::max<size_t>(1, ((size_t(4) << 20) + data.size() - 1) / data.size()));
        std::vector<Result> t(rows.size());
        for (int p = 0; p < passes; ++p) {
            for (size_t i = 0; i < rows.size(); ++i) {
                if (!ok[i] || unfit[i]) continue;
                Coded &cd = coded[i];
                for (int k = 0; k < 2; ++k) {
                    const int s = (p & 1) ? 1 - k : k;
                    const Calls &c = calls[2 * i + s];
                    auto t0 = std::chrono::steady_clock::now();
                    for (size_t r = 0; r < reps; ++r)
                        for (size_t b = 0; b < blocks.size(); ++b)
                            c.encode(blocks[b].data, blocks[b].size, scratch[b].data(),
                                     scratch[b].size());
                    t[i].enc.s[s].push_back(seconds_since(t0));
                    t0 = std::chrono::steady_clock::now();
                    for (size_t r = 0; r < reps; ++r)
                        for (size_t b = 0; b < blocks.size(); ++b)
                            c.decode(cd.streams[b].data(), cd.sizes[b], cd.out.data(),
                                     blocks[b].size);
                    t[i].dec.s[s].push_back(seconds_since(t0));
                }
            }
        }

        std::printf("### %s (%zu bytes, %zu blocks)\n\n", argv[f], data.size(), blocks.size());
        std::printf(
            "| row | dec MB/s A | dec MB/s B | dec B/A | enc MB/s A | enc MB/s B | enc B/A |\n"
            "|---|---:|---:|---|---:|---:|---|\n");
        const double mb = double(reps * data.size()) / 1e6;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!ok[i]) {
                std::printf(
                    "| %s | FAILED: an encode or decode failed, or the streams differ |||||\n",
                    rows[i].name.c_str());
                status = 1;
                continue;
            }
            if (unfit[i]) {
                std::printf("| %s | not measured: %s |||||\n", rows[i].name.c_str(), unfit[i]);
                continue;
            }
            const Timing &d = t[i].dec, &e = t[i].enc;
            std::printf(
                "| %s | %.0f | %.0f | %.3f [%.3f, %.3f] | %.0f | %.0f | %.3f [%.3f, %.3f] |\n",
                rows[i].name.c_str(), mb / quantile(d.s[0], 0.5), mb / quantile(d.s[1], 0.5),
                d.ratio(0.5), d.ratio(0.25), d.ratio(0.75), mb / quantile(e.s[0], 0.5),
                mb / quantile(e.s[1], 0.5), e.ratio(0.5), e.ratio(0.25), e.ratio(0.75));
            log_dec[i] += std::log(d.ratio(0.5));
            log_enc[i] += std::log(e.ratio(0.5));
            files[i]++;
        }
        std::printf("\n");
    }

    std::printf(
        "### All files (geometric mean of the per-file median ratios)\n\n"
        "| row | files | dec B/A | enc B/A |\n|---|---:|---:|---:|\n");
    for (size_t i = 0; i < rows.size(); ++i)
        if (files[i])
            std::printf("| %s | %d | %.3f | %.3f |\n", rows[i].name.c_str(), files[i],
                        std::exp(log_dec[i] / files[i]), std::exp(log_enc[i] / files[i]));
    return status;
}
