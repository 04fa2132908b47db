// Raw mode (-r): the whole input is one buffer, encoded or decoded in one
// call and written without a length prefix.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "platform.h"
#include "tessaloom/rans16.h"

namespace rans16_bench {

int run_raw(const Options &opt, std::FILE *in, std::FILE *out) {
    platform::WallTime start = platform::wall_clock();
    Bytes data;
    size_t size = 0;
    if (!read_whole_file(opt, in, data, size)) return 1;
    // The codec counts in 32 bits and its worst-case bound wraps for inputs
    // just below 4 GiB: such an input cannot be one buffer.
    if (size > UINT32_MAX || (!opt.decode && rans16_compress_bound(uint32_t(size), opt.flags) < size)) {
        std::fprintf(stderr, "%s: too large for one raw stream (%llu bytes)\n",
                     opt.in_name ? opt.in_name : "stdin", (unsigned long long)size);
        return 1;
    }
    if (size > 0) {
        // Give back the growth slack; a failed shrink keeps the larger block.
        if (void *p = std::realloc(data.get(), size)) {
            (void)data.release();
            data.reset(static_cast<uint8_t *>(p));
        }
    }
    uint32_t n = uint32_t(size);
    uint32_t result_size = 0;
    Bytes result(opt.decode ? rans16_uncompress(data.get(), n, &result_size)
                            : rans16_compress(data.get(), n, &result_size, opt.flags));
    if (!result) {
        std::fputs(opt.decode ? "Corrupt input\n" : "Encoding failed\n", stderr);
        return 1;
    }
    if (!write_all(out, result.get(), result_size) || std::fflush(out) != 0)
        return report_write_error(opt);
    double total = opt.decode ? double(result_size) : double(n);
    print_took(platform::elapsed_us(start, platform::wall_clock()), total);
    return 0;
}

}  // namespace rans16_bench
