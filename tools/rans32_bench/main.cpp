// rans32_bench: compresses a file block by block into a record file,
// decompresses such a file, or (-t) times an in-memory round trip of every
// block and reports each block that does not come back unchanged.
//
//   rans32_bench [-o N] [-d] [-t] [in [out]]
//
// -o N selects order 1 for any non-zero N (default order 0); -d decodes; -t
// runs the test and takes precedence over -d.  Without operands the program
// reads standard input and writes standard output.  A record is
//     order (1 byte) | stream length L (u32, little-endian) | L stream bytes
// and each stream codes one block of at most 1060611 bytes.
//
// Exit status: 0 after a completed run (test mode included, whatever the
// comparison found); 1 when a file cannot be opened, a record is truncated,
// too long or does not decode, or memory runs out.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "common/bytes.h"
#include "rans32/rans32.h"
#include "rans32/rans32_kernels.h"

namespace {

constexpr uint32_t BLOCK = 1060611;
// The largest stream the encoder writes for one block (the order-1 bound).
constexpr uint32_t RECORD_MAX = 1312176;

uint8_t g_block[BLOCK];
uint8_t g_record[RECORD_MAX];

void report_rate(platform::WallTime t0, long long bytes) {
    const int us = platform::elapsed_us(t0, platform::wall_clock());
    std::fprintf(stderr, "Took %ld microseconds, %5.1f MB/s\n", long(us), double(bytes) / us);
}

int encode(std::FILE *in, std::FILE *out, int order, platform::WallTime t0) {
    long long total = 0;
    for (;;) {
        const size_t c = std::fread(g_block, 1, BLOCK, in);
        if (c == 0) break;
        const int o = order && c > 3 ? 1 : 0;
        uint32_t len = 0;
        uint8_t *stream = rans32_compress(g_block, uint32_t(c), &len, o);
        if (!stream) {
            std::fputs("Out of memory\n", stderr);
            return 1;
        }
        uint8_t head[5] = {uint8_t(o)};
        tessaloom::store_le32(head + 1, len);
        std::fwrite(head, 1, 5, out);
        std::fwrite(stream, 1, len, out);
        std::free(stream);
        total += static_cast<long long>(c);
    }
    report_rate(t0, total);
    return 0;
}

int decode(std::FILE *in, std::FILE *out, platform::WallTime t0) {
    long long total = 0;
    for (;;) {
        // A file ending after an order byte or inside a length ends normally.
        const int o = std::fgetc(in);
        if (o == EOF) break;
        uint8_t lb[4];
        if (std::fread(lb, 1, 4, in) < 4) break;
        const uint32_t len = tessaloom::load_le32(lb);
        if (len > RECORD_MAX) {
            std::fputs("Record too long\n", stderr);
            return 1;
        }
        if (std::fread(g_record, 1, len, in) < len) {
            std::fputs("Truncated input\n", stderr);
            return 1;
        }
        uint32_t n = 0;
        uint8_t *raw = rans32_uncompress(g_record, len, &n, o != 0);
        if (!raw) {
            std::fputs("Corrupt input\n", stderr);
            return 1;
        }
        std::fwrite(raw, 1, n, out);
        std::free(raw);
        total += n;
    }
    report_rate(t0, total);
    return 0;
}

// One block of test mode: its source bytes and its two work buffers.
struct Block {
    uint8_t *src, *enc, *dec;
    uint32_t len, enc_len, dec_len;
};

struct Blocks {
    Block *v = nullptr;
    size_t n = 0, cap = 0;
    ~Blocks() {
        for (size_t i = 0; i < n; i++) {
            std::free(v[i].src);
            std::free(v[i].enc);
            std::free(v[i].dec);
        }
        std::free(v);
    }
    bool push(const Block &b) {
        if (n == cap) {
            const size_t c = cap ? 2 * cap : 16;
            Block *nv = static_cast<Block *>(std::realloc(v, c * sizeof(Block)));
            if (!nv) return false;
            v = nv;
            cap = c;
        }
        v[n++] = b;
        return true;
    }
};

// Clears every block's work buffer `buf` (size bytes), then runs `code` on
// each block in turn; returns the microseconds the runs took.
template <class Code>
int timed_pass(Blocks &blocks, uint8_t *Block::*buf, uint32_t size, Code code) {
    for (size_t i = 0; i < blocks.n; i++) std::memset(blocks.v[i].*buf, 0, size);
    const platform::WallTime t0 = platform::wall_clock();
    for (size_t i = 0; i < blocks.n; i++) code(blocks.v[i]);
    return platform::elapsed_us(t0, platform::wall_clock());
}

int test(std::FILE *in, int order) {
    const int o = order ? 1 : 0;
    const uint32_t enc_size = rans32_compress_bound(BLOCK, o);  // 1114800 or 1312176
    Blocks blocks;
    long long in_total = 0, out_total = 0;
    for (;;) {
        const size_t c = std::fread(g_block, 1, BLOCK, in);
        if (c == 0) break;
        Block b = {static_cast<uint8_t *>(std::malloc(c)), static_cast<uint8_t *>(std::malloc(enc_size)),
                   static_cast<uint8_t *>(std::malloc(BLOCK)), uint32_t(c), 0, 0};
        if (!b.src || !b.enc || !b.dec || !blocks.push(b)) {
            std::free(b.src);
            std::free(b.enc);
            std::free(b.dec);
            std::fputs("Out of memory\n", stderr);
            return 1;
        }
        std::memcpy(b.src, g_block, c);
        in_total += static_cast<long long>(c);
    }

    // A block that fails to encode keeps a length of 0, fails to decode and
    // is reported as a mismatch.
    const int enc_us = timed_pass(blocks, &Block::enc, enc_size, [&](Block &b) {
        uint32_t cap = enc_size;
        b.enc_len = rans32_compress_into(b.src, b.len, b.enc, &cap, o) ? cap : 0;
        out_total += b.enc_len + 5;
    });
    const int dec_us = timed_pass(blocks, &Block::dec, BLOCK, [&](Block &b) {
        uint32_t cap = BLOCK;
        b.dec_len = rans32_uncompress_into(b.enc, b.enc_len, b.dec, &cap, o) ? cap : 0;
    });

    for (size_t i = 0; i < blocks.n; i++) {
        const Block &b = blocks.v[i];
        if (b.dec_len == b.len && std::memcmp(b.src, b.dec, b.len) == 0) continue;
        uint32_t at = 0;
        if (b.len > 0 && b.src[0] == b.dec[0]) {
            at = 1;
            while (at < b.len && b.src[at] == b.dec[at]) at++;
        }
        std::fprintf(stderr, "Mismatch in block %d, sz %d/%d, at %d\n", int(i), int(b.len),
                     int(b.dec_len), int(at));
    }
    std::fprintf(stderr, "%5.1f MB/s enc, %5.1f MB/s dec\t %lld bytes -> %lld bytes\n",
                 double(in_total) / enc_us, double(in_total) / dec_us, in_total, out_total);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(RANS32_BENCH_SCALAR)
    // The scalar build of the program, for comparing kernel speeds.
    rans32::set_avx2(false);
#endif
    int order = 0, decoding = 0, testing = 0, opt;
    while ((opt = getopt(argc, argv, "o:dt")) != -1) {
        switch (opt) {
        case 'o': order = std::atoi(optarg); break;
        case 'd': decoding = 1; break;
        case 't': testing = 1; break;
        default: break;  // getopt has reported it
        }
    }
    platform::set_binary_mode(stdin);
    platform::set_binary_mode(stdout);
    std::FILE *in = stdin, *out = stdout;
    if (optind < argc) {
        in = std::fopen(argv[optind], "rb");
        if (!in) {
            std::perror(argv[optind]);
            return 1;
        }
    }
    if (optind + 1 < argc) {
        out = std::fopen(argv[optind + 1], "wb");
        if (!out) {
            std::perror(argv[optind + 1]);
            return 1;
        }
    }
    const platform::WallTime t0 = platform::wall_clock();
    int status;
    if (testing)
        status = test(in, order);
    else if (decoding)
        status = decode(in, out, t0);
    else
        status = encode(in, out, order, t0);
    if (in != stdin) std::fclose(in);
    if (out != stdout) std::fclose(out);
    else std::fflush(stdout);
    return status;
}
