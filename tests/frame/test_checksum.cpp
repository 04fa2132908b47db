// The CRC-32C kernels: each against the table loop, and all of them on the
// check values.  The lengths cross every stretch boundary of the
// interleaving kernels (three long stretches, three short ones, the 8-byte
// chain, the byte tail), from every start offset within an 8-byte word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/checksum.h"
#include "frame/checksum_kernels.h"
#include "frame/crc32c_stretch.h"
#include "support/test_data.h"

namespace {

struct Kernel {
    const char *name;
    tessaloom::frame::Crc32cFn fn;  // null: not in this build or on this processor
};

std::vector<Kernel> kernels() {
    return {{"table", tessaloom::frame::crc32c_table},
            {"sse42", tessaloom::frame::crc32c_sse42_if_supported()},
            {"armv8", tessaloom::frame::crc32c_armv8_if_supported()},
            {"chosen", [](const uint8_t *p, size_t n, uint32_t c) { return tessaloom::frame::crc32c(p, n, c); }}};
}

// Lengths 0..N in full, then those around each multiple of a long triple.
std::vector<size_t> lengths() {
    std::vector<size_t> v;
    for (size_t n = 0; n <= 3 * tessaloom::frame::kCrcShortStretch + 40; ++n) v.push_back(n);
    const size_t triple = 3 * tessaloom::frame::kCrcLongStretch, short_triple = 3 * tessaloom::frame::kCrcShortStretch;
    for (size_t m : {size_t(1), size_t(2), size_t(5)})
        for (size_t extra : {size_t(0), short_triple - 1, short_triple, 2 * short_triple + 7})
            for (long d : {-9L, -1L, 0L, 1L, 8L, 15L}) v.push_back(size_t(long(m * triple + extra) + d));
    return v;
}

TEST(TessaloomChecksum, EveryKernelGivesTheCheckValues) {
    const std::string check = "123456789";
    const auto *p = reinterpret_cast<const uint8_t *>(check.data());
    const std::vector<uint8_t> zeros(32, 0), ones(32, 0xFF);
    std::vector<uint8_t> rising(32);
    for (size_t i = 0; i < rising.size(); ++i) rising[i] = uint8_t(i);
    for (const Kernel &k : kernels()) {
        if (!k.fn) continue;
        EXPECT_EQ(k.fn(p, 9, 0), 0xE3069283u) << k.name;
        EXPECT_EQ(k.fn(p, 0, 0), 0u) << k.name;
        EXPECT_EQ(k.fn(p, 0, 0x12345678u), 0x12345678u) << k.name;  // nothing added, nothing changed
        EXPECT_EQ(k.fn(zeros.data(), 32, 0), 0x8A9136AAu) << k.name;  // RFC 3720 B.4
        EXPECT_EQ(k.fn(ones.data(), 32, 0), 0x62A8AB43u) << k.name;
        EXPECT_EQ(k.fn(rising.data(), 32, 0), 0x46DD794Eu) << k.name;
    }
}

TEST(TessaloomChecksum, HardwareKernelsEqualTheTableLoop) {
    const std::vector<size_t> lens = lengths();
    const std::vector<uint8_t> data = testsupport::random_bytes(lens.back() + 16, 11);
    int compared = 0;
    for (const Kernel &k : kernels()) {
        if (!k.fn || k.fn == tessaloom::frame::crc32c_table) continue;
        ++compared;
        for (size_t n : lens) {
            for (size_t start = 0; start < 8; ++start) {
                const uint8_t *p = data.data() + start;
                // A fresh checksum and one continuing from a non-zero value.
                ASSERT_EQ(k.fn(p, n, 0), tessaloom::frame::crc32c_table(p, n, 0)) << k.name << " n " << n << " +" << start;
                const uint32_t seed = uint32_t(n * 2654435761u) | 1;
                ASSERT_EQ(k.fn(p, n, seed), tessaloom::frame::crc32c_table(p, n, seed)) << k.name << " n " << n;
            }
        }
    }
    if (compared == 1) GTEST_SKIP() << "no CRC-32C instruction on this build or processor";
}

TEST(TessaloomChecksum, ZeroMapMovesARegisterPastZeros) {
    // zeros(reg) over len must equal running the table loop over len zero
    // bytes on the raw register, for registers with single and many bits.
    for (size_t len : {size_t(1), size_t(8), size_t(13), tessaloom::frame::kCrcShortStretch}) {
        const tessaloom::frame::Crc32cZeros z = tessaloom::frame::crc32c_zeros(len);
        const std::vector<uint8_t> zeros(len, 0);
        for (uint32_t r : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
            EXPECT_EQ(z.apply(r), ~tessaloom::frame::crc32c_table(zeros.data(), len, ~r)) << len << " " << r;
        }
    }
}

}  // namespace
