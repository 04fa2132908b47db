// Compression ratio of the 4x16 container per file and flags value.
//
//   bench_rans16_ratio [-f flags,flags,...] [file ...]
//
// Without files, every data file of the corpus (orig/ and derived/) is
// measured.  Each file is coded whole, as one buffer, with each flags value
// (default 0x00, 0x01, 0xC1, 0xC5); every stream is decoded and compared.
// Prints one line per file: its size, then per flags value the stream size
// and the ratio input / stream.  Exit status 1 when a round trip fails.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tessaloom/rans16.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> corpus_files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"}) {
        const fs::path dir = fs::path(TESSALOOM_CORPUS_DIR) / sub;
        for (const auto &e : fs::directory_iterator(dir, ec)) {
            const std::string n = e.path().filename().string();
            if (!e.is_regular_file(ec) || n[0] == '.' || n.ends_with(".md") || n.ends_with(".py"))
                continue;
            names.push_back(e.path().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    if (files.empty()) files = corpus_files();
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
        std::ifstream is(path, std::ios::binary);
        const std::vector<uint8_t> in(std::istreambuf_iterator<char>(is), {});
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
