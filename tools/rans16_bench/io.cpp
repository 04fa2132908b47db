// Whole-file reading, checked writes and the timing line.
#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "program_files.h"

namespace rans16_bench {

bool read_whole_file(const Options &opt, std::FILE *f, Bytes &data, size_t &size) {
    data.reset();
    size = 0;
    size_t capacity = 0;
    for (;;) {
        if (capacity - size < BLOCK_SIZE) {
            size_t grown = capacity == 0 ? BLOCK_SIZE : capacity * 2;
            if (grown < capacity) return false;  // size_t overflow
            void *p = std::realloc(data.get(), grown);
            if (!p) return false;
            (void)data.release();
            data.reset(static_cast<uint8_t *>(p));
            capacity = grown;
        }
        bool failed = false;
        size_t got = read_input(opt, f, data.get() + size, BLOCK_SIZE, failed);
        if (failed) return false;
        if (got == 0) break;
        size += got;
    }
    return true;
}

bool write_all(std::FILE *f, const void *p, size_t n) {
    return n == 0 || std::fwrite(p, 1, n, f) == n;
}

size_t read_input(const Options &opt, std::FILE *in, void *p, size_t n, bool &failed) {
    return tool::read_some(in, p, n, tool::input_label(opt.in_name), failed);
}

int report_write_error(const Options &opt) {
    std::perror(tool::output_label(opt.out_name));
    return 1;
}

void print_took(int elapsed_us, double bytes) {
    std::fprintf(stderr, "Took %ld microseconds, %5.1f MB/s\n", long(elapsed_us),
                 tool::mb_per_s(bytes, elapsed_us));
}

}  // namespace rans16_bench
