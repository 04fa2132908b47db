// Command-line options of rans16_bench.
//
// Every option is read and checked before a file is opened: a mistake on the
// command line ends the program before any input is read or any output
// created.
#include <getopt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "strict_number.h"
#include "tessaloom/rans16.h"

namespace rans16_bench {

// The manual page (rans16_bench.1) lists the same options in the same words.
const char USAGE[] =
    "Usage: rans16_bench [-o flags] [-c mask] [-d] [-r] [-t] [input [output]]\n"
    "Encodes input (default: standard input) as length-prefixed blocks of at most\n"
    "1062928 bytes into output (default: standard output), or decodes them.\n"
    "  -o flags  encoder flags: decimal, 0x hexadecimal or leading 0 octal, with an\n"
    "            optional .N for N stripes (0x89.2 is 0x289); echoed as order=<hex>\n"
    "  -c mask   processor-family mask: 0 uses the scalar kernels only\n"
    "  -d        decode instead of encode\n"
    "  -r        raw: the whole input is one stream, without block records\n"
    "  -t        test: encode and decode in memory 10 times, print the speeds and\n"
    "            every block that does not come back; writes no output\n"
    "  -h        print this help and exit\n"
    "  -V        print the codec version and exit\n"
    "Exit status: 0 on success, 1 on any failure.\n";

bool parse_flags_value(const char *text, int &flags) {
    long long value = 0, stripes = 0;
    const char *end = text;
    tool::NumberStatus s = tool::parse_integer_prefix(text, 0, 0, INT_MAX, value, end);
    // "N.S": S (decimal, 0 to 255) is the stripe count, stored in bits 8 to 15.
    if (s == tool::NumberStatus::ok && *end == '.')
        s = tool::parse_integer(end + 1, 10, 0, 255, stripes);
    else if (s == tool::NumberStatus::ok && *end != '\0')
        s = tool::NumberStatus::not_a_number;
    if (s == tool::NumberStatus::ok && value + stripes * 256 > INT_MAX) s = tool::NumberStatus::out_of_range;
    if (s != tool::NumberStatus::ok) {
        std::fprintf(stderr, "rans16_bench: -o %s: %s (flags are 0 to %d, stripes 0 to 255)\n", text,
                     tool::describe(s), INT_MAX);
        return false;
    }
    flags = int(value + stripes * 256);
    return true;
}

int parse_options(int argc, char **argv, Options &opt) {
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    // Unknown options and missing values are reported by getopt in its own
    // words ('?'); the usage follows and the run ends there.
    while ((c = getopt_long(argc, argv, "o:dtrc:hV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'o':
            if (!parse_flags_value(optarg, opt.flags)) return 1;
            std::fprintf(stderr, "order=%X\n", unsigned(opt.flags));
            break;
        case 'd': opt.decode = true; break;
        case 't': opt.test = true; break;
        case 'r': opt.raw = true; break;
        case 'c': {
            long long mask = 0;
            tool::NumberStatus s = tool::parse_integer(optarg, 0, 0, INT_MAX, mask);
            if (s != tool::NumberStatus::ok) {
                std::fprintf(stderr, "rans16_bench: -c %s: %s (a mask is 0 to %d)\n", optarg,
                             tool::describe(s), INT_MAX);
                return 1;
            }
            rans16_set_cpu(int(mask));
            break;
        }
        case 'h': std::fputs(USAGE, stdout); return 0;
        case 'V': std::printf("%s\n", codec_version()); return 0;
        default: std::fputs(USAGE, stderr); return 1;
        }
    }
    if (optind < argc) opt.in_name = argv[optind];
    if (optind + 1 < argc) opt.out_name = argv[optind + 1];
    // A stream without its stored size decodes only with the size given from
    // outside; the record and raw formats do not keep it, so their own -d
    // could never read such output.  Test mode knows every block's length.
    if (!opt.test && !opt.decode && (opt.flags & FLAG_NOSIZE)) {
        std::fprintf(stderr,
                     "rans16_bench: -o %X: flag 0x10 (no stored size) makes streams that -d cannot "
                     "decode; it is allowed with -t only\n",
                     unsigned(opt.flags));
        return 1;
    }
    return -1;
}

}  // namespace rans16_bench
