// rans16_bench end to end: options, messages, files and exit statuses.
#include <filesystem>

#include "support/rans16_bench_run.h"

namespace benchrun {
namespace {

using RansBenchOptions = BenchProgram;

// The stored flags byte of the only record of a block-mode output.
uint8_t single_stream_flags(const Result &r) {
    std::vector<Record> records;
    EXPECT_TRUE(parse_records(r.out, records));
    EXPECT_EQ(records.size(), 1u);
    return records.empty() || records[0].stream.empty() ? 0 : records[0].stream[0];
}

TEST_F(RansBenchOptions, DotFormAddsTheStripeCount) {
    // 0x89.2: order 1, striping and packing with two columns = 0x289.  The
    // striped stream shows it: flags byte with 0x08, the length, then N = 2.
    const Bytes data = skewed_bytes(5000, 1);
    Result r = run({"-o", "0x89.2"}, data);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("order=289\n", 0), 0u) << r.err;
    std::vector<Record> records;
    ASSERT_TRUE(parse_records(r.out, records));
    ASSERT_EQ(records.size(), 1u);
    const Bytes &s = records[0].stream;
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0] & 0x08, 0x08);
    // 5000 is the two-byte length varint A7 08.
    EXPECT_EQ(s[1], 0xA7);
    EXPECT_EQ(s[2], 0x08);
    EXPECT_EQ(s[3], 2);
}

TEST_F(RansBenchOptions, EachOccurrenceEchoesAndTheLastWins) {
    // 5 would be order 1 with 32 states; the later 1 keeps only order 1.
    const Bytes data = skewed_bytes(50000, 2);
    Result r = run({"-o", "5", "-o", "1"}, data);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("order=5\norder=1\n", 0), 0u) << r.err;
    uint8_t f = single_stream_flags(r);
    EXPECT_EQ(f & 0x05, 0x01);
}

TEST_F(RansBenchOptions, ValuesReadInTheBaseOfTheirPrefix) {
    struct Case {
        const char *text;
        const char *echo;
    } cases[] = {
        {"193", "order=C1\n"}, {"0xc5", "order=C5\n"}, {"0301", "order=C1\n"},
        {"0x8d.16", "order=108D\n"}, {"9.0", "order=9\n"}, {"0x10", "order=10\n"},
    };
    for (const Case &c : cases) {
        Result r = run({"-o", c.text, "-t"}, {});
        EXPECT_EQ(r.status, 0) << c.text;
        EXPECT_EQ(r.err.rfind(c.echo, 0), 0u) << c.text << ": " << r.err;
    }
}

TEST_F(RansBenchOptions, UnknownOptionEndsWithTheUsageBeforeReading) {
    const Bytes data = skewed_bytes(3000, 3);
    Result r = run({"-x", "-r"}, data);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("x"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: rans16_bench"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(RansBenchOptions, CpuMaskDoesNotChangeTheStreams) {
    const Bytes data = skewed_bytes(300000, 4);
    Result plain = run({"-o", "0xc5", "-r"}, data);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const char *mask : {"0", "0x2", "0x100", "0x200", "0x300", "0xffff"}) {
        Result r = run({"-c", mask, "-o", "0xc5", "-r"}, data);
        EXPECT_EQ(r.status, 0) << mask;
        EXPECT_EQ(r.out, plain.out) << mask;
        Result d = run({"-c", mask, "-r", "-d"}, plain.out);
        EXPECT_EQ(d.out, data) << mask;
    }
}

TEST_F(RansBenchOptions, FilesNamedByOperands) {
    const Bytes data = skewed_bytes(4000, 5);
    const std::string in = write_file("in.bin", data), enc = path("enc.bin"), dec = path("dec.bin");
    Result e = run({in, enc, "ignored"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(e.out.empty());
    Result d = run({"-d", enc, dec});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(read_file(dec), data);
    // Test mode writes nothing and so leaves a named output alone: neither
    // created nor emptied.
    const std::string t = path("test_out.bin");
    Result tm = run({"-t", in, t});
    EXPECT_EQ(tm.status, 0) << tm.err;
    EXPECT_FALSE(std::filesystem::exists(t));
}

TEST_F(RansBenchOptions, FileThatCannotBeOpenedEndsWithItsNameAndStatus1) {
    const std::string missing = path("no_such_file");
    Result r = run({missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(missing + ": ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::string bad_out = path("no_such_dir/out.bin");
    Result w = run({write_file("in.bin", {1, 2, 3}), bad_out});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err.rfind(bad_out + ": ", 0), 0u) << w.err;
}

#if defined(__linux__)
TEST_F(RansBenchOptions, FailedWriteIsAFailure) {
    // A full device: the data are lost, so the run must not end with 0.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string in = write_file("in.bin", skewed_bytes(4000, 6));
    for (std::vector<std::string> args : {std::vector<std::string>{in, "/dev/full"},
                                          std::vector<std::string>{"-r", in, "/dev/full"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err.rfind("/dev/full: ", 0), 0u) << r.err;
    }
}
#endif

}  // namespace
}  // namespace benchrun
