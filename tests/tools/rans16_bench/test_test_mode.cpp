// rans16_bench end to end: test mode (-t), its passes and its totals.
#include <cstdio>
#include <sstream>

#include "support/rans16_bench_run.h"

namespace benchrun {
namespace {

constexpr uint32_t BLOCK = 1062928;

using RansBenchTestMode = BenchProgram;

struct Pass {
    long in_total, out_total;
};

// The totals of every pass line ("... MB/s enc, ... MB/s dec\t T bytes -> Z bytes").
std::vector<Pass> pass_lines(const std::string &err) {
    std::vector<Pass> passes;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        double enc, dec;
        long t, z;
        if (std::sscanf(line.c_str(), "%lf MB/s enc, %lf MB/s dec\t %ld bytes -> %ld bytes", &enc,
                        &dec, &t, &z) == 4)
            passes.push_back({t, z});
    }
    return passes;
}

TEST_F(RansBenchTestMode, TenPassesCountingFiveBytesPerBlock) {
    // The encoded total of a pass is the sum of the stream lengths plus 5 per
    // block; block mode writes the same streams with 4 bytes per record, so
    // it equals the record file's size plus one byte per block.
    const Bytes data = skewed_bytes(2 * BLOCK + 5000, 13);
    const std::string in = write_file("in.bin", data);
    for (const char *flags : {"0", "1", "0x45", "0xc5"}) {
        Result t = run({"-t", "-o", flags, in});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(count_lines_starting(t.err, "Testing 3 blocks"), 1) << t.err;
        EXPECT_EQ(t.err.find("Mismatch"), std::string::npos) << t.err;
        Result e = run({"-o", flags, in});
        ASSERT_EQ(e.status, 0);
        std::vector<Pass> passes = pass_lines(t.err);
        ASSERT_EQ(passes.size(), 10u) << t.err;
        for (const Pass &p : passes) {
            EXPECT_EQ(p.in_total, long(data.size()));
            EXPECT_EQ(p.out_total, long(e.out.size()) + 3) << flags;
        }
    }
}

TEST_F(RansBenchTestMode, RawModeHoldsTheWholeInputAsOneBlock) {
    const Bytes data = skewed_bytes(BLOCK + 300000, 14);
    const std::string in = write_file("in.bin", data);
    Result t = run({"-t", "-r", "-o", "0xc1", in});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(count_lines_starting(t.err, "Testing 1 blocks"), 1) << t.err;
    Result e = run({"-r", "-o", "0xc1", in});
    std::vector<Pass> passes = pass_lines(t.err);
    ASSERT_EQ(passes.size(), 10u);
    EXPECT_EQ(passes[0].in_total, long(data.size()));
    EXPECT_EQ(passes[0].out_total, long(e.out.size()) + 5);
}

TEST_F(RansBenchTestMode, EmptyInput) {
    // With -r: one block of length 0, no mismatch.  Without: no block at all.
    Result r = run({"-t", "-r"}, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_lines_starting(r.err, "Testing 1 blocks"), 1) << r.err;
    EXPECT_EQ(r.err.find("Mismatch"), std::string::npos) << r.err;
    std::vector<Pass> passes = pass_lines(r.err);
    ASSERT_EQ(passes.size(), 10u) << r.err;
    // An empty stream is 0x20 0x00, plus the 5 counted per block.
    EXPECT_EQ(passes[0].in_total, 0);
    EXPECT_EQ(passes[0].out_total, 7);
    Result b = run({"-t"}, {});
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(count_lines_starting(b.err, "Testing 0 blocks"), 1) << b.err;
    EXPECT_TRUE(r.out.empty() && b.out.empty());
}

TEST_F(RansBenchTestMode, DecodeFlagHasNoEffect) {
    const Bytes data = skewed_bytes(20000, 15);
    Result t = run({"-t", "-d", "-o", "0x41"}, data);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(pass_lines(t.err).size(), 10u);
    EXPECT_TRUE(t.out.empty());
}

TEST_F(RansBenchTestMode, CodecFailureNamesTheBlockAndEndsWithStatus1) {
    // Striping restricted to order-1 candidates without the order bit leaves
    // no method for any column, and the encoder refuses the request.
    const Bytes data = skewed_bytes(BLOCK + 5000, 16);
    Result t = run({"-t", "-o", "0x10008"}, data);
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find("Testing 2 blocks\n"), std::string::npos) << t.err;
    EXPECT_NE(t.err.find("Encoding failed in block 0\n"), std::string::npos) << t.err;
    EXPECT_TRUE(pass_lines(t.err).empty()) << t.err;
}

}  // namespace
}  // namespace benchrun
