// Runs a fuzz target over files without libFuzzer: every argument is a file
// or a folder (searched recursively, in name order).  Each input is handed to
// the target in an exact-size buffer whose end faults, so an overread shows up
// even in a build without sanitizers.  A failed property aborts the program;
// otherwise it prints how many inputs ran and exits 0.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static void collect(const fs::path &p, std::vector<fs::path> &files) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        std::vector<fs::path> found;
        for (const auto &e : fs::recursive_directory_iterator(p, ec))
            if (e.is_regular_file(ec)) found.push_back(e.path());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(p, ec)) {
        files.push_back(p);
    }
    // A missing folder (no corpus yet for a target) is not an error.
}

int main(int argc, char **argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) collect(argv[i], files);
    for (const fs::path &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        fuzzsupport::ExactBuffer buf(bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
