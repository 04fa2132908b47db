// rans32_bench: compresses a file block by block into a record file,
// decompresses such a file, or (-t) times an in-memory round trip of every
// block and reports each block that does not come back unchanged.
//
//   rans32_bench [-o N] [-d] [-t] [-h] [-V] [in [out]]
//
// -o N selects order 1 for any non-zero N (default order 0); -d decodes; -t
// runs the test and takes precedence over -d; -h prints the usage and -V the
// version.  Without operands the program reads standard input and writes
// standard output.  A record is
//     order (1 byte) | stream length L (u32, little-endian) | L stream bytes
// and each stream codes one block of at most 1060611 bytes.
//
// Exit status: 0 after a completed run (test mode included, whatever the
// comparison found) and after -h or -V; 1 after a wrong option or value, when
// a file cannot be opened, read or written, the input is the output's file,
// compressed data would go to a terminal, a record is truncated, too long or
// does not decode, or memory runs out.  Each failure is one line on standard
// error.
#include <getopt.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "program_files.h"
#include "strict_number.h"
#include "common/bytes.h"
#include "tessaloom/rans16.h"
#include "rans32/rans32.h"

namespace {

constexpr uint32_t BLOCK = 1060611;
// The largest stream the encoder writes for one block (the order-1 bound).
constexpr uint32_t RECORD_MAX = 1312176;

uint8_t g_block[BLOCK];
uint8_t g_record[RECORD_MAX];

// The manual page (rans32_bench.1) lists the same options in the same words.
const char USAGE[] =
    "Usage: rans32_bench [-o N] [-d] [-t] [input [output]]\n"
    "Encodes input (default: standard input) block by block (1060611 bytes) into a\n"
    "record file on output (default: standard output), or decodes one.\n"
    "  -o N      order: 0 for order-0 (the default), any other integer for order-1\n"
    "  -d        decode a record file\n"
    "  -t        test: encode and decode in memory, print the speeds and every\n"
    "            block that does not come back; writes no output\n"
    "  -h        print this help and exit\n"
    "  -V        print the codec version and exit\n"
    "Exit status: 0 on success, 1 on any failure.\n";

// Names of the two files, for messages.
const char *g_in_name = nullptr;
const char *g_out_name = nullptr;

void report_rate(platform::WallTime t0, long long bytes) {
    const int us = platform::elapsed_us(t0, platform::wall_clock());
    std::fprintf(stderr, "Took %ld microseconds, %5.1f MB/s\n", long(us), tool::mb_per_s(double(bytes), us));
}

// fread() from the input; a read error is reported and sets `failed`.
size_t read_input(std::FILE *in, void *p, size_t n, bool &failed) {
    return tool::read_some(in, p, n, tool::input_label(g_in_name), failed);
}

// fwrite() and fflush() to the output; an error is reported with its name.
bool write_output(std::FILE *out, const void *p, size_t n) {
    if (n == 0 || std::fwrite(p, 1, n, out) == n) return true;
    std::perror(tool::output_label(g_out_name));
    return false;
}

bool flush_output(std::FILE *out) {
    if (std::fflush(out) == 0) return true;
    std::perror(tool::output_label(g_out_name));
    return false;
}

int encode(std::FILE *in, std::FILE *out, int order, platform::WallTime t0) {
    long long total = 0;
    for (;;) {
        bool failed = false;
        const size_t c = read_input(in, g_block, BLOCK, failed);
        if (failed) return 1;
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
        const bool written = write_output(out, head, 5) && write_output(out, stream, len);
        std::free(stream);
        if (!written) return 1;
        total += static_cast<long long>(c);
    }
    if (!flush_output(out)) return 1;
    report_rate(t0, total);
    return 0;
}

// Every failure is one line naming the record (counted from 0): "Record too
// long", "Truncated input" (the file ends inside a record's 5-byte head or
// its stream) or "Corrupt input" (the codec refused the stream).
int decode(std::FILE *in, std::FILE *out, platform::WallTime t0) {
    long long total = 0;
    for (int index = 0;; ++index) {
        // The input ends cleanly only where a record would begin.
        uint8_t head[5];
        bool failed = false;
        const size_t got = read_input(in, head, 5, failed);
        if (failed) return 1;
        if (got == 0) break;
        if (got < 5) {
            std::fprintf(stderr, "Truncated input at record %d\n", index);
            return 1;
        }
        const int o = head[0];
        const uint32_t len = tessaloom::load_le32(head + 1);
        if (len > RECORD_MAX) {
            std::fprintf(stderr, "Record too long at record %d (%lu bytes, at most %lu)\n", index,
                         (unsigned long)len, (unsigned long)RECORD_MAX);
            return 1;
        }
        if (read_input(in, g_record, len, failed) < len) {
            if (!failed) std::fprintf(stderr, "Truncated input at record %d\n", index);
            return 1;
        }
        uint32_t n = 0;
        uint8_t *raw = rans32_uncompress(g_record, len, &n, o != 0);
        if (!raw) {
            std::fprintf(stderr, "Corrupt input at record %d\n", index);
            return 1;
        }
        const bool written = write_output(out, raw, n);
        std::free(raw);
        if (!written) return 1;
        total += n;
    }
    if (!flush_output(out)) return 1;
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
        bool failed = false;
        const size_t c = read_input(in, g_block, BLOCK, failed);
        if (failed) return 1;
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
                 tool::mb_per_s(double(in_total), enc_us), tool::mb_per_s(double(in_total), dec_us),
                 in_total, out_total);
    return 0;
}

// Reads the options; returns -1 to go on, or the exit status to end with.
int parse_options(int argc, char **argv, int &order, int &decoding, int &testing) {
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    int opt;
    while ((opt = getopt_long(argc, argv, "o:dthV", long_options, nullptr)) != -1) {
        switch (opt) {
        case 'o': {
            long long value = 0;
            const tool::NumberStatus s = tool::parse_integer(optarg, 10, INT_MIN, INT_MAX, value);
            if (s != tool::NumberStatus::ok) {
                std::fprintf(stderr, "rans32_bench: -o %s: %s (a decimal integer: 0 or another)\n",
                             optarg, tool::describe(s));
                return 1;
            }
            order = int(value);
            break;
        }
        case 'd': decoding = 1; break;
        case 't': testing = 1; break;
        case 'h': std::fputs(USAGE, stdout); return 0;
        case 'V': std::printf("%s\n", codec_version()); return 0;
        default: std::fputs(USAGE, stderr); return 1;  // getopt has said what was wrong
        }
    }
    if (optind < argc) g_in_name = argv[optind];
    if (optind + 1 < argc) g_out_name = argv[optind + 1];
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(RANS32_BENCH_SCALAR)
    // The scalar build of the program, for comparing kernel speeds: a
    // processor mask that allows no vector kernel.
    rans16_set_cpu(0);
#endif
    int order = 0, decoding = 0, testing = 0;
    if (int status = parse_options(argc, argv, order, decoding, testing); status >= 0) return status;
    platform::set_binary_mode(stdin);
    platform::set_binary_mode(stdout);
    std::FILE *in = tool::open_input(g_in_name);
    if (!in) return 1;
    // Test mode writes nothing and opens no output.
    std::FILE *out = nullptr;
    if (!testing) {
        out = tool::open_output(g_out_name, in, g_in_name, !decoding);
        if (!out) {
            if (in != stdin) std::fclose(in);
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
    // A named output is complete only once it closes without an error.
    if (out && out != stdout) {
        if (status == 0) status = tool::finish_output(out, g_out_name) ? 0 : 1;
        else std::fclose(out);
    }
    return status;
}
