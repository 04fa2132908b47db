#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "common/alloc.h"
#include "harness/guarded.h"

using harness::GuardedBuffer;

TEST(GuardedBuffer, HoldsTheBytesAgainstTheGuard) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    GuardedBuffer g(bytes);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(g.data(), g.data() + g.size()), bytes);
    GuardedBuffer empty(size_t(0));
    EXPECT_EQ(empty.size(), 0u);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
TEST(GuardedBufferDeathTest, OneByteOverreadFaults) {
    GuardedBuffer g(size_t(3));
    volatile const uint8_t *p = g.data();
    EXPECT_DEATH((void)p[3], "");
}
#endif

// Byte counts computed in 64 bits are refused, not cut short, when they do
// not fit in size_t (32-bit targets): a count just past 2^32 must not become
// a small allocation.
TEST(AllocBytes, CountsBeyondSizeTAreRefused) {
    const uint64_t edges[] = {uint64_t(1) << 32, (uint64_t(1) << 32) + 257, uint64_t(0xFFFFFFFFu) * 2,
                              UINT64_MAX};
    for (uint64_t n : edges) {
        EXPECT_EQ(tessaloom::fits_size_t(n), n <= uint64_t(SIZE_MAX)) << n;
        if (!tessaloom::fits_size_t(n)) {
            EXPECT_EQ(tessaloom::alloc_bytes(n), nullptr) << n;
        }
    }
    EXPECT_TRUE(tessaloom::fits_size_t(0xFFFFFFFFu));
    void *p = tessaloom::alloc_bytes(0);  // one byte, never null on success
    EXPECT_NE(p, nullptr);
    std::free(p);
}
