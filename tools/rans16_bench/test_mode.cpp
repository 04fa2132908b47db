// Test mode (-t): every block is encoded and decoded in memory 10 times;
// each pass prints its encode and decode speed and the byte totals, and
// every block that does not come back unchanged is reported.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"
#include "platform.h"
#include "program_files.h"
#include "tessaloom/rans16.h"

namespace rans16_bench {
namespace {

constexpr int PASSES = 10;

struct TestBlock {
    std::vector<uint8_t> source;
    std::vector<uint8_t> encoded;  // capacity = size(); zeroed before each pass
    std::vector<uint8_t> decoded;  // capacity = size(); zeroed before each pass
    uint32_t decoded_size;         // the size argument of the decoder, then its result
};

// One block per read of up to BLOCK_SIZE bytes; every encode buffer has the
// bound of a full block, whatever the block's length.
bool load_blocks(const Options &opt, std::FILE *in, std::vector<TestBlock> &blocks) {
    const size_t encode_capacity = rans16_compress_bound(BLOCK_SIZE, opt.flags);
    std::vector<uint8_t> buffer(BLOCK_SIZE);
    for (;;) {
        bool failed = false;
        size_t n = read_input(opt, in, buffer.data(), BLOCK_SIZE, failed);
        if (failed) return false;
        if (n == 0) return true;
        TestBlock b;
        b.source.assign(buffer.begin(), buffer.begin() + n);
        b.encoded.resize(encode_capacity);
        b.decoded.resize(BLOCK_SIZE);
        b.decoded_size = uint32_t(n);
        blocks.push_back(std::move(b));
    }
}

// The whole input as one block, its buffers sized for its own length.
bool load_raw(const Options &opt, std::FILE *in, std::vector<TestBlock> &blocks) {
    const int flags = opt.flags;
    Bytes data;
    size_t size = 0;
    if (!read_whole_file(opt, in, data, size)) return false;
    if (size > UINT32_MAX || rans16_compress_bound(uint32_t(size), flags) < size) {
        std::fprintf(stderr, "%s: too large for one raw stream (%llu bytes)\n",
                     opt.in_name ? opt.in_name : "stdin", (unsigned long long)size);
        return false;
    }
    TestBlock b;
    // An empty input still gets real buffers: a null output would ask the
    // decoder to allocate one.
    b.source.reserve(1);
    b.source.assign(data.get(), data.get() + size);
    b.encoded.resize(rans16_compress_bound(uint32_t(size), flags));
    b.decoded.resize(size > 0 ? size : 1);
    b.decoded_size = uint32_t(size);
    blocks.push_back(std::move(b));
    return true;
}

// Prints the mismatch line unless the block came back unchanged.  The
// position is the first one below the block's length where the bytes
// differ, or the block's length when none does; a byte that does not exist
// there (past the decoded length or the source) is shown as -1.
void check_block(int index, const TestBlock &b) {
    const size_t n = b.source.size();
    if (b.decoded_size == n && std::memcmp(b.decoded.data(), b.source.data(), n) == 0) return;
    size_t pos = 0;
    while (pos < n && b.decoded[pos] == b.source[pos]) ++pos;
    int got = pos < b.decoded_size && pos < b.decoded.size() ? b.decoded[pos] : -1;
    int wanted = pos < n ? b.source[pos] : -1;
    std::fprintf(stderr, "Mismatch in block %d, sz %d/%d, pos %d, got %d wanted %d\n", index,
                 int(n), int(b.decoded_size), int(pos), got, wanted);
}

}  // namespace

int run_test(const Options &opt, std::FILE *in) {
    std::vector<TestBlock> blocks;
    if (!(opt.raw ? load_raw(opt, in, blocks) : load_blocks(opt, in, blocks)))
        return 1;
    double total_in = 0;
    for (const TestBlock &b : blocks) total_in += double(b.source.size());
    std::fprintf(stderr, "Testing %d blocks\n", int(blocks.size()));

    for (int pass = 0; pass < PASSES; ++pass) {
        for (TestBlock &b : blocks) std::memset(b.encoded.data(), 0, b.encoded.size());
        platform::WallTime t0 = platform::wall_clock();
        uint32_t total_out = 0;  // encoded bytes plus 5 per block, in 32 bits
        for (size_t i = 0; i < blocks.size(); ++i) {
            TestBlock &b = blocks[i];
            uint32_t size = uint32_t(b.encoded.size());
            if (!rans16_compress_into(b.source.data(), uint32_t(b.source.size()), b.encoded.data(),
                                      &size, opt.flags)) {
                std::fprintf(stderr, "Encoding failed in block %d\n", int(i));
                return 1;
            }
            total_out += size + 5;
        }
        platform::WallTime t1 = platform::wall_clock();
        for (TestBlock &b : blocks) std::memset(b.decoded.data(), 0, b.decoded.size());
        platform::WallTime t2 = platform::wall_clock();
        for (size_t i = 0; i < blocks.size(); ++i) {
            TestBlock &b = blocks[i];
            // The whole encode buffer goes in: the decoder ignores the zero
            // bytes that follow the stream.
            if (!rans16_uncompress_into(b.encoded.data(), uint32_t(b.encoded.size()),
                                        b.decoded.data(), &b.decoded_size)) {
                std::fprintf(stderr, "Decoding failed in block %d\n", int(i));
                return 1;
            }
        }
        platform::WallTime t3 = platform::wall_clock();
        for (size_t i = 0; i < blocks.size(); ++i) check_block(int(i), blocks[i]);
        std::fprintf(stderr, "%5.1f MB/s enc, %5.1f MB/s dec\t %ld bytes -> %ld bytes\n",
                     tool::mb_per_s(total_in, platform::elapsed_us(t0, t1)),
                     tool::mb_per_s(total_in, platform::elapsed_us(t2, t3)),
                     long(int32_t(uint32_t(uint64_t(total_in)))), long(int32_t(total_out)));
    }
    return 0;
}

}  // namespace rans16_bench
