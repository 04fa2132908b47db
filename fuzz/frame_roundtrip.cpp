// Round trip through the frame.  Byte 0 is the level, byte 1 the block size
// (1 to 64 KiB), byte 2 the threads, bytes 3 and 4 the input and output
// piece sizes; the rest is the data.  The streaming context writes the same
// frame in any pieces on any threads as on one thread in one call; the
// frame decodes to the data, no block is larger than stored, and its size
// query gives the data's length.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fuzz_support.h"
#include "tessaloom/frame.h"

using namespace fuzzsupport;

namespace {

std::vector<uint8_t> compress(const uint8_t *d, size_t n, int level, uint32_t block, int threads, size_t in_piece,
                              size_t out_piece) {
    tessaloom_cstream *cs = tessaloom_cstream_create(level, block, threads);
    FUZZ_CHECK(cs, "a context for valid settings");
    std::vector<uint8_t> framed;
    for (size_t at = 0;;) {
        const size_t k = std::min(in_piece, n - at);
        ExactBuffer piece(k);
        if (k) std::memcpy(piece.data(), d + at, k);
        const bool end = at + k == n;
        tessaloom_inbuf in{piece.data(), k, 0};
        int r;
        do {
            ExactBuffer room(out_piece);
            tessaloom_outbuf out{room.data(), out_piece, 0};
            r = tessaloom_cstream_compress(cs, &out, &in, end ? TESSALOOM_END : TESSALOOM_CONTINUE);
            framed.insert(framed.end(), room.data(), room.data() + out.pos);
        } while (r == 1);
        FUZZ_CHECK(r == 0 && in.pos == k, "the encoder takes every input");
        at += k;
        if (end) break;
    }
    tessaloom_cstream_free(cs);
    return framed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int level = c.u8() % 10;
    const uint32_t block = TESSALOOM_FRAME_MIN_BLOCK_SIZE << (c.u8() % 7);
    const int threads = 1 + c.u8() % 3;
    const size_t in_piece = 1 + size_t(c.u8()) * 61, out_piece = 1 + size_t(c.u8()) * 29;
    const uint8_t *d = c.rest();
    const size_t n = c.rest_size();
    const std::vector<uint8_t> one = compress(d, n, level, block, 1, n ? n : 1, tessaloom_frame_bound(n) + block);
    // tessaloom_frame_bound() counts records of default-size blocks; smaller
    // blocks add a 24-byte record each, their bytes at most stored.
    const size_t blocks = (n + block - 1) / block;
    FUZZ_CHECK(one.size() <= n + 24 * blocks + 40, "no block grows past storing it");
    FUZZ_CHECK(compress(d, n, level, block, threads, in_piece, out_piece) == one,
               "the same frame in any pieces on any threads");
    ExactBuffer back(n);
    size_t got = n;
    FUZZ_CHECK(tessaloom_frame_decompress(back.data(), &got, one.data(), one.size()) == 0, "the frame decodes");
    FUZZ_CHECK(got == n && (n == 0 || std::memcmp(back.data(), d, n) == 0), "to the data");
    FUZZ_CHECK(tessaloom_frame_content_size(one.data(), one.size()) == int64_t(n), "the size query agrees");
    return 0;
}
