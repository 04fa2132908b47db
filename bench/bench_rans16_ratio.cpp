// Compression ratio of the 4x16 container per file and flags value.
//
//   bench_rans16_ratio [-f flags,flags,...] [file ...]
//
// Without files, every data file of the corpus (orig/ and derived/) is
// measured.  Each file is coded whole, as one buffer, with each flags value
// (default 0x00, 0x01, 0xC1, 0xC5); every stream is decoded and compared.
// Prints one line per file: its size, then per flags value the stream size
// and the ratio input / stream.  Exit status 1 when a round trip fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_corpus.h"
#include "tessaloom/rans16.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> parse_flags(const char *s) {
    std::vector<int> f;
    for (;;) {
        char *end;
        const long v = std::strtol(s, &end, 0);
        if (end == s) break;
        f.push_back(int(v));
        if (*end != ',') break;
        s = end + 1;
    }
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> flags = {0x00, 0x01, 0xC1, 0xC5};
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-f") && i + 1 < argc) flags = parse_flags(argv[++i]);
        else files.push_back(argv[i]);
    }
    if (files.empty())
        for (const std::string &name : benchsupport::corpus_names())
            files.push_back(benchsupport::corpus_path(name));
    if (files.empty()) {
        std::fprintf(stderr, "no input files (corpus not found at %s)\n", TESSALOOM_CORPUS_DIR);
        return 1;
    }

    std::printf("%-50s %10s", "file", "bytes");
    for (int f : flags) std::printf("   0x%02X: bytes     ratio", f);
    std::printf("\n");
    bool ok = true;
    std::vector<double> sum_in(flags.size()), sum_out(flags.size());
    for (const std::string &path : files) {
        const std::vector<uint8_t> in = benchsupport::read_file(path);
        std::printf("%-50s %10zu", fs::path(path).filename().string().c_str(), in.size());
        for (size_t k = 0; k < flags.size(); k++) {
            uint32_t n = 0, m = 0;
            uint8_t *s = rans16_compress(in.data(), uint32_t(in.size()), &n, flags[k]);
            uint8_t *d = s ? rans16_uncompress(s, n, &m) : nullptr;
            const bool same = d && m == in.size() && (in.empty() || !std::memcmp(d, in.data(), m));
            if (!same) ok = false;
            std::printf("   %12u %8.3f%s", n, n ? double(in.size()) / n : 0.0, same ? "" : " FAIL");
            sum_in[k] += double(in.size());
            sum_out[k] += n;
            std::free(s);
            std::free(d);
        }
        std::printf("\n");
    }
    std::printf("%-50s %10.0f", "total", sum_in.empty() ? 0.0 : sum_in[0]);
    for (size_t k = 0; k < flags.size(); k++)
        std::printf("   %12.0f %8.3f ", sum_out[k], sum_in[k] / sum_out[k]);
    std::printf("\n");
    return ok ? 0 : 1;
}
