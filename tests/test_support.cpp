#include <gtest/gtest.h>

#include "support/guarded.h"

using testsupport::GuardedBuffer;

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
