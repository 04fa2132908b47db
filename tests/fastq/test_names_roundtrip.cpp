// The read-name coder keeps every name set exactly, codes structured names
// in a small fraction of their text, and never writes past a short output.
#include <gtest/gtest.h>

#include "fastq/names.h"
#include "fastq/names_sets.h"
#include "harness/guarded.h"

using namespace namestest;
using tessaloom::fastq::encode_names;
using tessaloom::fastq::names_bound;

namespace {

void expect_round_trip(const std::string &label, const std::vector<std::string> &names) {
    const Joined j = join(names);
    const Bytes s = encode(j);
    ASSERT_FALSE(s.empty()) << label;
    EXPECT_LE(s.size(), names_bound(j.text.size(), j.lengths.size())) << label;
    const auto back = decode(s, j.lengths.size(), j.text.size());
    ASSERT_TRUE(back) << label;
    EXPECT_TRUE(*back == j) << label;
}

TEST(FastqNames, GeneratedSetsRoundTrip) {
    for (const NameSet &set : generated_sets()) expect_round_trip(set.label, set.names);
}

TEST(FastqNames, NoNames) {
    const Joined j;
    const Bytes s = encode(j);
    ASSERT_FALSE(s.empty());
    EXPECT_TRUE(decode(s, 0, 0));
    EXPECT_FALSE(decode(s, 1, 0));
}

// Corpus names, whole files, with an upper size for each that catches a
// lost reference to the first mates (ERR127302: twice the size) or lost
// two-byte deltas (HiSeqX: 19,595 bytes); xz -9 codes them in about
// 217,600 and 27,500 bytes.
TEST(FastqNames, CorpusNames) {
    struct File {
        const char *name;
        size_t most;
    };
    const File files[] = {{"derived/fq_ERR127302_names_nl.txt", 156000}, {"derived/fq_HiSeqX_names_nl.txt", 19000}};
    int found = 0;
    for (const File &f : files) {
        const std::vector<std::string> names = read_lines(f.name);
        if (names.empty()) continue;
        ++found;
        expect_round_trip(f.name, names);
        EXPECT_LE(encode(join(names)).size(), f.most) << f.name;
    }
    if (found == 0) GTEST_SKIP() << "corpus missing";
}

// Structured names code to a small fraction of their text; names with
// nothing in common fall back to being stored, within the bound.
TEST(FastqNames, StructuredNamesShrinkOthersStayWithinBound) {
    for (const NameSet &set : generated_sets()) {
        if (set.label != "casava" && set.label != "sra" && set.label != "mate 2 after mate 1") continue;
        const Joined j = join(set.names);
        EXPECT_LT(encode(j).size() * 8, j.text.size()) << set.label;
    }
    std::vector<std::string> noise;
    uint32_t x = 1;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        for (int k = 0; k < 20; ++k) {
            x = x * 1103515245u + 12345u;
            const char c = char(x >> 24);
            s += c == '\n' ? 'n' : c;
        }
        noise.push_back(s);
    }
    const Joined j = join(noise);
    EXPECT_LE(encode(j).size(), names_bound(j.text.size(), j.lengths.size()));
    expect_round_trip("noise", noise);
}

// An output shorter than the stream is refused without a byte past it; the
// exact length gives the same stream as the bound does.
TEST(FastqNames, ShortOutput) {
    for (const NameSet &set : generated_sets()) {
        const Joined j = join(set.names);
        const Bytes s = encode(j);
        for (size_t cap : {size_t(0), size_t(1), s.size() / 2, s.size() - 1, s.size()}) {
            harness::GuardedBuffer out(cap);
            const size_t n = encode_names(j.text.data(), j.lengths.data(), j.lengths.size(), out.data(), cap);
            if (cap < s.size()) {
                EXPECT_EQ(n, 0u) << set.label << " cap " << cap;
            } else {
                ASSERT_EQ(n, s.size()) << set.label;
                EXPECT_TRUE(Bytes(out.data(), out.data() + n) == s) << set.label;
            }
        }
    }
}

}  // namespace
