// Faults the fuzzers found in the 4x16 codec, each kept as the smallest input
// that showed it.  (Reproducer files of the fuzz targets themselves are
// replayed from fuzz/regressions/ by ctest as well.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rans16/kernels.h"
#include "harness/guarded.h"

using harness::GuardedBuffer;

namespace {

// Every context of this input has exactly one successor (byte i is 7 i mod
// 256), so each order-1 step codes a symbol of frequency `total`: the states
// never move and no renormalisation word is written.  All 256 values occur,
// which makes the order-1 table long enough (over 1000 bytes) to be stored
// compressed.  The block is table + states and nothing after them.
std::vector<uint8_t> single_successor_bytes(size_t n) {
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = uint8_t(i * 7);
    return d;
}

}  // namespace

// rans16_kernel_encode: the 4-way order-1 decoder refused a compressed table
// followed by exactly its 16 state bytes (it wanted more than 16 bytes after
// the compressed body), so the encoder's own block did not decode.
TEST(RegressionRans16, CompressedO1TableFollowedOnlyByStates) {
    for (size_t n : {500u, 4096u}) {
        const std::vector<uint8_t> data = single_successor_bytes(n);
        uint32_t len = 0;
        uint8_t *block = rans16_enc_o1_x4(data.data(), uint32_t(n), nullptr, &len);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block[0] & 1, 1) << "the table should be stored compressed";
        GuardedBuffer in(block, len);
        std::free(block);
        uint8_t *out = rans16_dec_o1_x4(in.data(), len, nullptr, uint32_t(n));
        ASSERT_NE(out, nullptr) << "n = " << n;
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), data);
        std::free(out);
        // One byte less cuts into the states and must still be refused.
        EXPECT_EQ(rans16_dec_o1_x4(in.data(), len - 1, nullptr, uint32_t(n)), nullptr);
    }
}
