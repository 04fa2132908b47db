// Command-line options of rans16_bench.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "tessaloom/rans16.h"

namespace rans16_bench {

int parse_flags_value(const char *text) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 0);
    // "N.S": S (decimal) is the stripe count, stored in bits 8 to 15.
    if (*end == '.') value += std::atoi(end + 1) * 256L;
    return int(value);
}

Options parse_options(int argc, char **argv) {
    Options opt;
    int c;
    // Unknown options and missing values are reported by getopt itself
    // ('?') and otherwise ignored.
    while ((c = getopt(argc, argv, "o:dtrc:")) != -1) {
        switch (c) {
        case 'o':
            opt.flags = parse_flags_value(optarg);
            std::fprintf(stderr, "order=%X\n", unsigned(opt.flags));
            break;
        case 'd': opt.decode = true; break;
        case 't': opt.test = true; break;
        case 'r': opt.raw = true; break;
        case 'c': rans16_set_cpu(int(std::strtol(optarg, nullptr, 0))); break;
        default: break;
        }
    }
    if (optind < argc) opt.in_name = argv[optind];
    if (optind + 1 < argc) opt.out_name = argv[optind + 1];
    return opt;
}

}  // namespace rans16_bench
