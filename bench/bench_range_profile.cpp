// One block through the adaptive arithmetic codec, for a profiler: a
// repeatable unit of work whose instruction counts say more than timings on
// a shared machine.
//
//   bench_range_profile <e|d> <flags> <file> [block bytes, default 1062928]
//
// e encodes the first block of the file once; d also decodes it and checks
// the round trip.  Prints "<input bytes> <coded bytes>".  Instructions per
// byte of each direction, with callgrind:
//
//   valgrind --tool=callgrind --callgrind-out-file=cg.out
//       build/release/bench/bench_range_profile d 0x01 FILE   (one line)
//   callgrind_annotate --inclusive=yes cg.out | grep -m1 range_compress_into
//   callgrind_annotate --inclusive=yes cg.out | grep -m1 range_uncompress_into
//
// and divide by the input bytes (the decoder does not run for a block the
// container stores uncoded).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessaloom/range.h"

int main(int argc, char **argv) {
    if (argc < 4 || (argv[1][0] != 'e' && argv[1][0] != 'd')) {
        std::fprintf(stderr, "usage: %s <e|d> <flags> <file> [block bytes]\n", argv[0]);
        return 1;
    }
    const bool decode = argv[1][0] == 'd';
    const int flags = int(std::strtol(argv[2], nullptr, 0));
    const long block = argc > 4 ? std::strtol(argv[4], nullptr, 0) : 1062928;
    if (block <= 0) return 1;
    FILE *f = std::fopen(argv[3], "rb");
    if (!f) {
        std::perror(argv[3]);
        return 1;
    }
    std::vector<uint8_t> in(static_cast<size_t>(block));
    const size_t n = std::fread(in.data(), 1, in.size(), f);
    std::fclose(f);
    in.resize(n);

    const int64_t bound = range_compress_bound(uint32_t(n), flags);
    if (bound < 0) {
        std::fprintf(stderr, "flags refused\n");
        return 1;
    }
    std::vector<uint8_t> out(static_cast<size_t>(bound));
    uint32_t coded = uint32_t(out.size());
    if (!range_compress_into(in.data(), uint32_t(n), out.data(), &coded, flags)) {
        std::fprintf(stderr, "encode failed\n");
        return 2;
    }
    if (decode) {
        std::vector<uint8_t> back(n);
        uint32_t back_n = uint32_t(n);
        if (!range_uncompress_into(out.data(), coded, back.data(), &back_n) || back_n != n ||
            std::memcmp(back.data(), in.data(), n) != 0) {
            std::fprintf(stderr, "round trip failed\n");
            return 3;
        }
    }
    std::printf("%zu %u\n", n, coded);
    return 0;
}
