// byte_stream: writes or checks a long deterministic byte stream, for the
// test of tessaloom on more than 4 GiB through pipes.
//
//   byte_stream write N    writes N bytes of the stream to standard output
//   byte_stream check N    reads standard input and checks that it is
//                          exactly the first N bytes of the stream
//
// The stream is cheap to make and to compress: lines of one letter repeated
// (the letter and the line length change every 4 KiB), so that any
// corruption, loss or duplication of a block shows at its position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr size_t kChunk = size_t(1) << 20;

// Bytes [at, at + n) of the stream.
void fill(uint64_t at, uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint64_t pos = at + i, seg = pos >> 12;
        const uint64_t line = 40 + seg % 61;
        p[i] = pos % line == line - 1 ? '\n' : uint8_t('A' + (seg * 7 + pos / 1000003) % 23);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") && std::strcmp(argv[1], "check"))) {
        std::fprintf(stderr, "usage: byte_stream write|check N\n");
        return 2;
    }
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const uint64_t total = std::strtoull(argv[2], nullptr, 10);
    std::vector<uint8_t> want(kChunk), got(kChunk);
    const bool writing = argv[1][0] == 'w';
    for (uint64_t at = 0; at < total; at += kChunk) {
        const size_t n = size_t(total - at < kChunk ? total - at : kChunk);
        fill(at, want.data(), n);
        if (writing) {
            if (std::fwrite(want.data(), 1, n, stdout) != n) {
                std::fprintf(stderr, "byte_stream: write error at byte %llu\n", (unsigned long long)at);
                return 1;
            }
            continue;
        }
        const size_t r = std::fread(got.data(), 1, n, stdin);
        if (r != n) {
            std::fprintf(stderr, "byte_stream: input ends at byte %llu of %llu\n", (unsigned long long)(at + r),
                         (unsigned long long)total);
            return 1;
        }
        if (std::memcmp(got.data(), want.data(), n) != 0) {
            size_t i = 0;
            while (got[i] == want[i]) ++i;
            std::fprintf(stderr, "byte_stream: byte %llu differs\n", (unsigned long long)(at + i));
            return 1;
        }
    }
    if (!writing && std::fgetc(stdin) != EOF) {
        std::fprintf(stderr, "byte_stream: input longer than %llu bytes\n", (unsigned long long)total);
        return 1;
    }
    if (writing && std::fflush(stdout) != 0) return 1;
    if (!writing) std::printf("byte_stream: %llu bytes as expected\n", (unsigned long long)total);
    return 0;
}
