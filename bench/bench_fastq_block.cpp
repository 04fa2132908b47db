// The FASTQ block transform on one file: the file is cut into blocks at
// record boundaries (as the program cuts it), each block coded and decoded
// and compared, and the size of each stream reported, with one-thread
// coding and decoding speeds of the transform alone.
//
//   bench_fastq_block FILE [LEVEL [BLOCK_MIB]]
//
// Prints one line: the file, its size, the coded size and ratio, then the
// bytes of each stream (header, names, lengths, bases, quals) and MB/s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/varint.h"
#include "fastq/block.h"
#include "harness/corpus_files.h"

namespace {

using tessaloom::fastq::decode_fastq_block;
using tessaloom::fastq::encode_fastq_block;
using tessaloom::fastq::fastq_block_bound;
using tessaloom::fastq::fastq_whole_records;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adds the four stream lengths of a coded block to sizes[1..4] and the rest
// of it to sizes[0]; a second, independent reading of the block's header.
void add_stream_sizes(const uint8_t *b, size_t n, double sizes[5]) {
    const uint8_t *p = b + 1, *end = b + n;
    uint32_t v, count;
    p += tessaloom::varint_get_u32(p, end, &count);
    const uint8_t layout = *p++;
    for (int i = 0; i < 2; i++) p += tessaloom::varint_get_u32(p, end, &v);
    for (int field = 0; field < 2; field++)
        if (((layout >> (2 * field)) & 3) == 2) p += (count + 7) / 8;
    size_t streams = 0;
    for (int s = 1; s <= 4; s++) {
        p += tessaloom::varint_get_u32(p, end, &v);
        sizes[s] += v;
        streams += v;
        p += v;
    }
    sizes[0] += double(n - streams);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [LEVEL [BLOCK_MIB]]\n", argv[0]);
        return 2;
    }
    const int level = argc > 2 ? std::atoi(argv[2]) : 5;
    const size_t block = (argc > 3 ? size_t(std::atoi(argv[3])) : 8) << 20;
    const std::vector<uint8_t> data = harness::read_file(argv[1]);
    if (data.empty()) {
        std::fprintf(stderr, "%s: cannot read or empty\n", argv[1]);
        return 1;
    }
    double sizes[5] = {}, coded = 0, enc_s = 0, dec_s = 0;
    std::vector<uint8_t> out, back;
    for (size_t at = 0; at < data.size();) {
        const size_t left = data.size() - at, take = left < block ? left : block;
        size_t len = fastq_whole_records(data.data() + at, take, take == left);
        if (len == 0) {
            std::fprintf(stderr, "%s: not FASTQ at byte %zu\n", argv[1], at);
            return 1;
        }
        out.resize(fastq_block_bound(len));
        double t = now();
        const size_t k = encode_fastq_block(data.data() + at, len, level, out.data(), out.size());
        enc_s += now() - t;
        if (k == 0) {
            std::fprintf(stderr, "%s: block at %zu refused\n", argv[1], at);
            return 1;
        }
        back.assign(len, 0);
        t = now();
        const bool ok = decode_fastq_block(out.data(), k, back.data(), len);
        dec_s += now() - t;
        if (!ok || std::memcmp(back.data(), data.data() + at, len) != 0) {
            std::fprintf(stderr, "%s: block at %zu does not come back\n", argv[1], at);
            return 1;
        }
        add_stream_sizes(out.data(), k, sizes);
        coded += double(k);
        at += len;
    }
    const double mb = double(data.size()) / 1e6;
    std::printf("%s raw %zu coded %.0f ratio %.4f header %.0f names %.0f lengths %.0f bases %.0f quals %.0f"
                " enc %.1f MB/s dec %.1f MB/s\n",
                argv[1], data.size(), coded, coded / double(data.size()), sizes[0], sizes[1], sizes[2], sizes[3],
                sizes[4], mb / enc_s, mb / dec_s);
    return 0;
}
