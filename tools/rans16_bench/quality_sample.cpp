// quality_sample [bytes [output]]: writes synthetic sequencing-quality lines
// (see quality_sample.h), 4 MiB by default, to the named file or standard
// output.  The main job's default input.
#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "quality_sample.h"

int main(int argc, char **argv) {
    size_t n = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 0)) : size_t(4) << 20;
    std::FILE *out = stdout;
    platform::set_binary_mode(stdout);
    if (argc > 2 && !(out = std::fopen(argv[2], "wb"))) {
        std::perror(argv[2]);
        return 1;
    }
    std::vector<uint8_t> data = quality_sample::generate(n);
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::perror(argc > 2 ? argv[2] : "stdout");
        return 1;
    }
    return 0;
}
