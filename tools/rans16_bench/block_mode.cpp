// Block mode: the input as a sequence of records, each a 4-byte
// little-endian length m followed by one 4x16 stream of m bytes that decodes
// to a block of 1 to BLOCK_SIZE bytes.
//
// A stream can be longer than its block: data that do not shrink are stored
// behind a flags byte and a length (4 bytes more for a full block), and the
// transform sections add their own few bytes.  The decoder therefore accepts
// every record up to the worst-case stream length of a full block under any
// flags; a limit of BLOCK_SIZE would refuse the encoder's own output for
// every incompressible full block.
//
// Every failure of decoding is one line naming the record (counted from 0):
// "Record too long", "Truncated input" (the file ends inside a record's
// length or its stream) or "Corrupt input" (the codec refused the stream).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "platform.h"
#include "tessaloom/rans16.h"

namespace rans16_bench {

int run_blocks_encode(const Options &opt, std::FILE *in, std::FILE *out) {
    platform::WallTime start = platform::wall_clock();
    int flags = opt.flags;
    std::vector<uint8_t> block(BLOCK_SIZE);
    double total = 0;
    for (int index = 0;; ++index) {
        bool failed = false;
        size_t n = read_input(opt, in, block.data(), BLOCK_SIZE, failed);
        if (failed) return 1;
        if (n == 0) break;
        // Order 1 needs at least 4 bytes; once cleared it stays cleared.
        if (n < 4) flags &= ~1;
        uint32_t m = 0;
        Bytes stream(rans16_compress(block.data(), uint32_t(n), &m, flags));
        if (!stream) {
            std::fprintf(stderr, "Encoding failed at block %d\n", index);
            return 1;
        }
        const uint8_t length[4] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)};
        if (!write_all(out, length, 4) || !write_all(out, stream.get(), m))
            return report_write_error(opt);
        total += double(n);
    }
    if (std::fflush(out) != 0) return report_write_error(opt);
    print_took(platform::elapsed_us(start, platform::wall_clock()), total);
    return 0;
}

uint32_t max_record_length() {
    // 0xFFFF sets every bit that enlarges the bound, with the largest stripe
    // count (255), so no flags value gives a longer stream.
    return rans16_compress_bound(BLOCK_SIZE, 0xFFFF);
}

int run_blocks_decode(const Options &opt, std::FILE *in, std::FILE *out) {
    platform::WallTime start = platform::wall_clock();
    const uint32_t max_record = max_record_length();
    std::vector<uint8_t> record;
    double total = 0;
    for (int index = 0;; ++index) {
        uint8_t length[4];
        bool failed = false;
        // The input ends cleanly only where a record would begin; 1 to 3
        // bytes there are a length cut short.
        size_t got = read_input(opt, in, length, 4, failed);
        if (failed) return 1;
        if (got == 0) break;
        if (got < 4) {
            std::fprintf(stderr, "Truncated input at record %d\n", index);
            return 1;
        }
        uint32_t m = uint32_t(length[0]) | uint32_t(length[1]) << 8 |
                     uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24;
        if (m > max_record) {
            std::fprintf(stderr, "Record too long at record %d (%lu bytes, at most %lu)\n", index,
                         (unsigned long)m, (unsigned long)max_record);
            return 1;
        }
        record.resize(m);
        if (read_input(opt, in, record.data(), m, failed) < m) {
            if (!failed) std::fprintf(stderr, "Truncated input at record %d\n", index);
            return 1;
        }
        uint32_t n = 0;
        Bytes block(rans16_uncompress(record.data(), m, &n));
        if (!block) {
            std::fprintf(stderr, "Corrupt input at record %d\n", index);
            return 1;
        }
        if (!write_all(out, block.get(), n) || std::fflush(out) != 0)
            return report_write_error(opt);
        total += double(n);
    }
    print_took(platform::elapsed_us(start, platform::wall_clock()), total);
    return 0;
}

}  // namespace rans16_bench
