// tessaloom on FASTQ text: blocks cut at records and coded by the FASTQ
// transform, the same for every thread count; --format's three kinds; and
// text that is FASTQ only in part (a stretch of other text, a record longer
// than a block) still comes back and still cuts the same way.
#include <random>
#include <string>

#include "support/tessaloom_run.h"

namespace tslrun {
namespace {

// Records of random reads with names, lengths and qualities that vary, in
// LF or CRLF lines.
std::string reads(size_t records, uint32_t seed, const char *eol = "\n", uint32_t max_len = 150) {
    std::mt19937 rng(seed);
    std::string text;
    for (size_t i = 0; i < records; ++i) {
        const uint32_t len = 20 + uint32_t(rng() % (max_len - 19));
        std::string bases, quals;
        for (uint32_t k = 0; k < len; ++k) {
            bases += "ACGT"[rng() % 4];
            quals += char('#' + rng() % 40);
        }
        text += "@read" + std::to_string(seed) + "." + std::to_string(i) + eol + bases + eol + "+" + eol + quals + eol;
    }
    return text;
}

Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

std::string listing(const Result &r) { return std::string(r.out.begin(), r.out.end()); }

class FastqFormat : public TessaloomProgram {
protected:
    // Compresses `data` with `args` on 1, 3 and 8 threads; expects one output
    // for all of them that decodes to `data`, and returns it.
    Bytes same_for_every_thread_count(const Bytes &data, std::vector<std::string> args) {
        args.push_back("-c");
        std::vector<std::string> one = args;
        one.insert(one.end(), {"-T", "1"});
        Result first = run(one, data);
        EXPECT_EQ(first.status, 0) << first.err;
        for (const char *threads : {"3", "8"}) {
            std::vector<std::string> more = args;
            more.insert(more.end(), {"-T", threads});
            const Result r = run(more, data);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == first.out) << "-T " << threads;
        }
        const Result d = run({"-dc"}, first.out);
        EXPECT_EQ(d.status, 0) << d.err;
        EXPECT_TRUE(d.out == data);
        return first.out;
    }
};

TEST_F(FastqFormat, RecordsCodeAsFastqBlocksOnEveryThreadCount) {
    const Bytes data = bytes(reads(3000, 1) + reads(500, 2, "\r\n"));
    for (const char *block : {"8K", "64K"}) {
        const Bytes z = same_for_every_thread_count(data, {"-B", block});
        const std::string f = write_file("reads.fq.tsl", z);
        const Result l = run({"-l", "-v", f});
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_NE(listing(l).find("fastq"), std::string::npos) << listing(l);
        // Raw choices here would be stored or entropy-coded blocks; the
        // transform does better on every block of records.
        EXPECT_EQ(listing(l).find("rans16"), std::string::npos) << listing(l);
        EXPECT_EQ(listing(l).find("stored"), std::string::npos) << listing(l);
    }
}

TEST_F(FastqFormat, FormatKinds) {
    const Bytes data = bytes(reads(2000, 3));
    const Result raw = run({"-c", "--format=raw"}, data);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const Result fastq = run({"-c", "--format", "fastq"}, data);
    ASSERT_EQ(fastq.status, 0) << fastq.err;
    const Result automatic = run({"-c"}, data);
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_TRUE(automatic.out == fastq.out) << "one block of records: both keep the transform";
    EXPECT_LT(fastq.out.size(), raw.out.size());
    const std::string raw_file = write_file("raw.tsl", raw.out);
    EXPECT_EQ(listing(run({"-l", raw_file})).find("fastq"), std::string::npos);
    for (const Result *r : {&raw, &fastq}) EXPECT_TRUE(run({"-dc"}, r->out).out == data);
    // --codec fixes the codec: the transform only when asked for.
    const Result codec = run({"-c", "--codec=rans16:0x1"}, data);
    const Result codec_raw = run({"-c", "--codec=rans16:0x1", "--format=raw"}, data);
    EXPECT_TRUE(codec.out == codec_raw.out);
    const Result bad = run({"-c", "--format=fasta"}, data);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("invalid format"), std::string::npos) << bad.err;
}

// Text that is not FASTQ is cut and coded exactly as it was before the
// FASTQ kind existed, whatever --format says short of fastq.
TEST_F(FastqFormat, OtherTextIsUnchanged) {
    const std::string text = "@ a line that starts like a record\nand goes on as prose\n" + std::string(30000, 'x');
    const Bytes data = bytes(text);
    const Result automatic = run({"-c", "-B", "4K"}, data);
    const Result raw = run({"-c", "-B", "4K", "--format=raw"}, data);
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_TRUE(automatic.out == raw.out);
    same_for_every_thread_count(data, {"-B", "4K", "--format=fastq"});
}

// Records, a stretch that breaks the form (a blank line, prose), records
// again, one read longer than the block, records again: every part comes
// back, the cuts stay the same for every thread count, and the records
// after each break are FASTQ blocks again.
TEST_F(FastqFormat, BrokenStretchesAndLongRecords) {
    const std::string text = reads(200, 4) + "\n" + std::string(5000, 'p') + "\n" + reads(200, 5) +
                             reads(1, 6, "\n", 20000) + reads(200, 7) + reads(3, 8).substr(0, 100);
    const Bytes data = bytes(text);
    for (const char *format : {"--format=auto", "--format=fastq"}) {
        const Bytes z = same_for_every_thread_count(data, {"-B", "4K", format});
        const std::string f = write_file("mixed.tsl", z);
        const std::string l = listing(run({"-l", "-v", f}));
        size_t fastq_blocks = 0;
        for (size_t at = l.find("fastq"); at != std::string::npos; at = l.find("fastq", at + 1)) fastq_blocks++;
        EXPECT_GT(fastq_blocks, 20u) << format << "\n" << l;
    }
}

}  // namespace
}  // namespace tslrun
