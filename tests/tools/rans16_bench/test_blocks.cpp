// rans16_bench end to end: the block-record format, encoding and decoding.
#include "support/rans16_bench_run.h"

namespace benchrun {
namespace {

constexpr uint32_t BLOCK = 1062928;

using RansBenchBlocks = BenchProgram;

Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RansBenchBlocks, EmptyInputGivesEmptyOutputBothWays) {
    Result e = run({}, {});
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(e.out.empty());
    EXPECT_EQ(count_lines_starting(e.err, "Took "), 1) << e.err;
    Result d = run({"-d"}, {});
    EXPECT_EQ(d.status, 0);
    EXPECT_TRUE(d.out.empty());
    EXPECT_EQ(count_lines_starting(d.err, "Took "), 1) << d.err;
}

TEST_F(RansBenchBlocks, InputIsCutIntoFullBlocks) {
    const Bytes data = skewed_bytes(2 * BLOCK + 1000, 7);
    Result e = run({"-o", "1"}, data);
    ASSERT_EQ(e.status, 0) << e.err;
    std::vector<Record> records;
    ASSERT_TRUE(parse_records(e.out, records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(e.err.find("Took "), std::string::npos);
    Result d = run({"-d"}, e.out);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, data);
}

TEST_F(RansBenchBlocks, ShortLastBlockIsCodedWithOrder0) {
    for (size_t tail = 1; tail <= 3; ++tail) {
        const Bytes data = skewed_bytes(BLOCK + tail, uint32_t(8 + tail));
        Result e = run({"-o", "1"}, data);
        ASSERT_EQ(e.status, 0) << e.err;
        std::vector<Record> records;
        ASSERT_TRUE(parse_records(e.out, records));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].stream[0] & 0x01, 0x01) << "full block keeps order 1";
        EXPECT_EQ(records[1].stream[0] & 0x01, 0x00) << tail << "-byte block";
        Result d = run({"-d"}, e.out);
        EXPECT_EQ(d.out, data) << tail;
    }
}

TEST_F(RansBenchBlocks, IncompressibleFullBlocksRoundTrip) {
    // A full block that does not shrink is stored behind its header, so its
    // record is longer than the block itself; decoding must accept it.
    const Bytes data = random_bytes(2 * BLOCK + 17, 11);
    for (const char *flags : {"0", "0xc5"}) {
        Result e = run({"-o", flags}, data);
        ASSERT_EQ(e.status, 0) << e.err;
        std::vector<Record> records;
        ASSERT_TRUE(parse_records(e.out, records));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_GT(records[0].length, BLOCK);
        Result d = run({"-d"}, e.out);
        EXPECT_EQ(d.status, 0) << flags << ": " << d.err;
        EXPECT_EQ(d.out, data) << flags;
    }
}

class RansBenchDecodeErrors : public BenchProgram {
protected:
    void SetUp() override {
        BenchProgram::SetUp();
        if (IsSkipped()) return;
        block = skewed_bytes(3000, 12);
        Result e = run({}, block);
        ASSERT_EQ(e.status, 0);
        record = e.out;
    }
    Bytes block, record;
};

TEST_F(RansBenchDecodeErrors, OverlongRecordIsRefusedWithItsIndex) {
    // Far past the longest stream a block can produce (about 1.32 MB).
    for (uint32_t announced : {2000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Bytes input = concat(record, concat(le32(announced), Bytes(64, 0)));
        Result d = run({"-d"}, input);
        EXPECT_EQ(d.status, 1) << announced;
        EXPECT_EQ(d.err, "Record too long at record 1 (" + std::to_string(announced) +
                             " bytes, at most 1317188)\n")
            << announced;
        EXPECT_EQ(d.out, block) << "blocks decoded before stay written";
    }
}

TEST_F(RansBenchDecodeErrors, TruncatedRecordSaysSo) {
    for (size_t cut : {size_t(1), size_t(4), record.size() - 5}) {
        Bytes input = concat(record, Bytes(record.begin(), record.end() - cut));
        Result d = run({"-d"}, input);
        EXPECT_EQ(d.status, 1) << cut;
        EXPECT_EQ(d.err, "Truncated input at record 1\n") << cut;
        EXPECT_EQ(d.out, block) << cut;
    }
    // A record just above a full block, cut short, is truncated input too:
    // it is within what an incompressible block can need.
    Result d = run({"-d"}, concat(le32(BLOCK + 4), Bytes(100, 0)));
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "Truncated input at record 0\n");
}

TEST_F(RansBenchDecodeErrors, StrayBytesAfterTheLastRecordAreATruncatedLength) {
    // 1 to 3 bytes where a record's length would start: a file cut inside
    // that length, which must not pass for a complete one.
    for (size_t stray = 1; stray <= 3; ++stray) {
        Result d = run({"-d"}, concat(record, Bytes(stray, 0xEE)));
        EXPECT_EQ(d.status, 1) << stray;
        EXPECT_EQ(d.out, block) << stray;
        EXPECT_EQ(d.err, "Truncated input at record 1\n") << stray;
    }
}

TEST_F(RansBenchDecodeErrors, MalformedStreamIsCorruptInputWithItsIndex) {
    // A zero-length record, and a record whose stream is garbage.
    Result zero = run({"-d"}, concat(record, le32(0)));
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.out, block);
    EXPECT_EQ(zero.err, "Corrupt input at record 1\n");
    // Flags 0, length 5, then three bytes where an order-0 block (table and
    // initial states) should be.
    Bytes garbage = le32(5);
    for (uint8_t b : {0x00, 0x05, 0x01, 0x02, 0x03}) garbage.push_back(b);
    Result bad = run({"-d"}, garbage);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(bad.err, "Corrupt input at record 0\n");
}

}  // namespace
}  // namespace benchrun
