// The FASTQ block transform takes exactly the strict four-line records and
// gives them back byte for byte, every line-end and '+' form included; it
// refuses every other shape, so that the caller codes such text as any
// other bytes.  And the record cutter gives the same blocks however the
// text arrives.
#include <gtest/gtest.h>
#include <tessaloom/fastq.h>

#include "fastq/block.h"
#include "fastq/block_fixtures.h"

using namespace blocktest;
using namespace tessaloom::fastq;

namespace {

void expect_round_trip(const Bytes &text, int level, const std::string &what) {
    const Bytes coded = encode(text, level);
    ASSERT_FALSE(coded.empty()) << what << ": refused";
    const std::optional<Bytes> back = decode(coded, text.size());
    ASSERT_TRUE(back.has_value()) << what << ": decoder refused its own block";
    EXPECT_TRUE(*back == text) << what << ": differs";
}

TEST(FastqBlock, AcceptedShapesComeBack) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"one record", "@r1\nACGT\n+\nIIII\n"},
        {"CRLF", "@r1\r\nACGT\r\n+\r\nIIII\r\n@r2\r\nGG\r\n+\r\n##\r\n"},
        {"CRLF per record", "@r1\r\nACGT\r\n+\r\nIIII\r\n@r2\nGG\n+\n##\n@r3\r\nT\r\n+\r\n5\r\n"},
        {"no final newline", "@r1\nACGT\n+\nIIII\n@r2\nGG\n+\n##"},
        {"no final CRLF", "@r1\r\nACGT\r\n+\r\nIIII\r\n@r2\r\nGG\r\n+\r\n##"},
        {"lower case and IUPAC", "@r1\nacgtNnRYKM\n+\nIIIIIIIIII\n"},
        {"'+' repeats the name", "@r1 x\nACGT\n+r1 x\nIIII\n@r2 y\nGG\n+r2 y\n##\n"},
        {"'+' forms mixed", "@r1\nACGT\n+r1\nIIII\n@r2\nGG\n+\n##\n"},
        {"empty reads", "@r1\n\n+\n\n@r2\nA\n+\nI\n@r3\n\n+\n\n"},
        {"only an empty read", "@\n\n+\n\n"},
        {"empty read, no final newline", "@\n\n+\n"},
        {"empty name", "@\nACGT\n+\nIIII\n"},
        {"quality line starting with @", "@r1\nACGT\n+\n@III\n@r2\nAC\n+\n+@\n"},
        {"CR inside a line", "@r\r1\nAC\rT\n+\nII\rI\n"},
        {"CR ending the last line", "@r1\nACG\n+\nII\r"},
        {"bytes of every kind", std::string("@\x01\xff\nA\x00T\n+\n\x7f\x80\x00\n", 14)},
    };
    for (const Case &c : cases)
        for (int level : {1, 5, 9}) expect_round_trip(bytes_of(c.text), level, c.what);
}

// Qualities of one value, of as many values as the quality model takes
// and of more (which only the side coder takes), in reads long enough for
// every position bucket.
TEST(FastqBlock, QualityAlphabetsComeBack) {
    for (int values : {1, 2, 64, 65, 200}) {
        std::string text;
        for (int r = 0; r < 40; ++r) {
            std::string bases, quals;
            for (int j = 0; j < 300; ++j) {
                bases += "ACGT"[(r * 7 + j * j) % 4];
                quals += char(33 + (r * 31 + j * 17 + j / 5) % values);
            }
            text += "@q" + std::to_string(r) + "\n" + bases + "\n+\n" + quals + "\n";
        }
        for (int level : {1, 5, 9}) expect_round_trip(bytes_of(text), level, std::to_string(values) + " values");
    }
}

TEST(FastqBlock, RefusedShapes) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"empty input", ""},
        {"blank line between records", "@r1\nACGT\n+\nIIII\n\n@r2\nGG\n+\n##\n"},
        {"blank line at the end", "@r1\nACGT\n+\nIIII\n\n"},
        {"blank line first", "\n@r1\nACGT\n+\nIIII\n"},
        {"bases on two lines", "@r1\nAC\nGT\n+\nIIII\n"},
        {"qualities on two lines", "@r1\nACGT\n+\nII\nII\n"},
        {"fewer qualities", "@r1\nACGT\n+\nIII\n"},
        {"more qualities", "@r1\nACGT\n+\nIIIII\n"},
        {"last record cut after its bases", "@r1\nACGT\n+\nIIII\n@r2\nGG\n"},
        {"last record cut in its qualities", "@r1\nACGT\n+\nIIII\n@r2\nGG\n+\n#"},
        {"last record cut in its name", "@r1\nACGT\n+\nIIII\n@r2"},
        {"'+' line with another name", "@r1\nACGT\n+r2\nIIII\n"},
        {"'+' line with the name and more", "@r1\nACGT\n+r1 \nIIII\n"},
        {"no '+' line", "@r1\nACGT\nIIII\n"},
        {"no '@'", "r1\nACGT\n+\nIIII\n"},
        {"LF and CRLF in one record", "@r1\r\nACGT\n+\r\nIIII\r\n"},
        {"FASTA", ">chr1\nACGTACGT\nACGT\n"},
        {"text", "Alice was beginning to get very tired of sitting by her sister\n"},
    };
    for (const Case &c : cases) EXPECT_TRUE(encode(bytes_of(c.text)).empty()) << c.what;
}

TEST(FastqBlock, GeneratedSetsAtEveryLevel) {
    std::vector<std::pair<std::string, Shape>> shapes;
    shapes.push_back({"fixed length", Shape{}});
    Shape s;
    s.min_len = 0;
    s.max_len = 300;
    s.mixed_crlf = true;
    s.mixed_plus = true;
    s.lower = true;
    s.final_eol = false;
    s.seed = 2;
    shapes.push_back({"every variation", s});
    s = Shape{};
    s.records = 2000;
    s.crlf = true;
    s.plus_name = true;
    s.seed = 3;
    shapes.push_back({"2000 CRLF records", s});
    for (const auto &[what, shape] : shapes)
        for (int level = 1; level <= 9; ++level) expect_round_trip(generate(shape), level, what);
}

TEST(FastqBlock, CorpusFiles) {
    const std::vector<std::string> names = corpus_fastq_names();
    if (names.empty()) GTEST_SKIP() << "no FASTQ files in the corpus";
    for (const std::string &name : names) {
        const Bytes text = corpus_fastq(name);
        if (text.empty()) GTEST_SKIP() << "cannot decompress " << name << " (gzip missing?)";
        const Bytes coded = encode(text);
        ASSERT_FALSE(coded.empty()) << name;
        // Every one of these files codes to well under half its size.
        EXPECT_LT(coded.size(), text.size() / 2) << name;
        const std::optional<Bytes> back = decode(coded, text.size());
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_TRUE(*back == text) << name;
    }
}

// fastq_whole_records() on every prefix of a text: the end of the last
// record whose final line end is inside the prefix; at the text's end, a
// last record without its line end counts as well.
TEST(FastqBlock, WholeRecordsOfEveryPrefix) {
    const std::string lf = "@r1\nACGT\n+\nIIII\n@r2\nGG\n+r2\n##\n@r3\n\n+\n\n@r4\nT\n+\n5";
    const std::string crlf = "@r1\r\nACGT\r\n+\r\nIIII\r\n@r2\r\nGG\r\n+r2\r\n##\r\n@r3\r\nT\r\n+\r\n5";
    for (const std::string &text : {lf, crlf}) {
        std::vector<size_t> ends;  // ends of the records with their line end
        size_t lines = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' && ++lines % 4 == 0) ends.push_back(i + 1);
        const Bytes b = bytes_of(text);
        for (size_t k = 0; k <= b.size(); ++k) {
            size_t want = 0;
            for (size_t e : ends)
                if (e <= k) want = e;
            EXPECT_EQ(fastq_whole_records(b.data(), k, false), want) << "prefix " << k;
        }
        EXPECT_EQ(fastq_whole_records(b.data(), b.size(), true), b.size());
        EXPECT_EQ(fastq_whole_records(b.data(), b.size() - 1, true), ends.back())
            << "a last record cut in its qualities is not whole";
    }
    const Bytes not_fastq = bytes_of(">chr1\nACGT\n");
    EXPECT_EQ(fastq_whole_records(not_fastq.data(), not_fastq.size(), true), 0u);
    const Bytes tail = bytes_of("@r1\nAC\n+\nII\nnot a record\n");
    EXPECT_EQ(fastq_whole_records(tail.data(), tail.size(), true), 12u) << "whole records before the text";
}

// A reader cutting a file into blocks of at most B bytes at record ends,
// carrying each tail into the next block: every block is whole records and
// the blocks' texts put together are the file, for any B.
TEST(FastqBlock, CuttingIntoBlocksKeepsTheText) {
    Shape s;
    s.records = 400;
    s.min_len = 1;
    s.max_len = 250;
    s.final_eol = false;
    const Bytes text = generate(s);
    for (size_t block : {size_t(700), size_t(4096), size_t(65536)}) {
        Bytes joined;
        for (size_t at = 0; at < text.size();) {
            const size_t left = text.size() - at, take = std::min(left, block);
            const size_t len = fastq_whole_records(text.data() + at, take, take == left);
            ASSERT_GT(len, 0u) << "block " << block << " at " << at;
            const Bytes part(text.begin() + long(at), text.begin() + long(at + len));
            const Bytes coded = encode(part, 1);
            ASSERT_FALSE(coded.empty()) << "block " << block << " at " << at;
            const std::optional<Bytes> back = decode(coded, part.size());
            ASSERT_TRUE(back.has_value());
            joined.insert(joined.end(), back->begin(), back->end());
            at += len;
        }
        EXPECT_TRUE(joined == text) << "block " << block;
    }
}

}  // namespace

namespace {

// The C calls of tessaloom/fastq.h: the same transform, with the usual
// conventions (the capacity in and the length out through out_size, null
// for every refusal, the level taken to the nearest of 1..9).
TEST(FastqBlock, PublicCalls) {
    Shape s;
    s.records = 30;
    const Bytes text = generate(s);
    std::vector<uint8_t> out(fastq_compress_bound(uint32_t(text.size())));
    for (int level : {-3, 0, 1, 5, 9, 42}) {
        size_t size = out.size();
        ASSERT_EQ(fastq_compress_into(text.data(), uint32_t(text.size()), out.data(), &size, level), out.data())
            << level;
        const int nearest = level < 1 ? 1 : level > 9 ? 9 : level;
        EXPECT_TRUE(Bytes(out.begin(), out.begin() + long(size)) == encode(text, nearest)) << level;
        Bytes back(text.size());
        EXPECT_EQ(fastq_uncompress_into(out.data(), size, back.data(), uint32_t(back.size())), back.data());
        EXPECT_TRUE(back == text);
        EXPECT_EQ(fastq_uncompress_into(out.data(), size, back.data(), uint32_t(back.size() - 1)), nullptr);
        size_t small = size - 1;
        EXPECT_EQ(fastq_compress_into(text.data(), uint32_t(text.size()), out.data(), &small, level), nullptr)
            << "a capacity one byte short";
    }
    const Bytes prose = bytes_of("not FASTQ\n");
    size_t size = out.size();
    EXPECT_EQ(fastq_compress_into(prose.data(), uint32_t(prose.size()), out.data(), &size, 5), nullptr);
    EXPECT_EQ(fastq_compress_into(nullptr, 0, out.data(), &size, 5), nullptr);
    EXPECT_EQ(fastq_compress_into(text.data(), uint32_t(text.size()), out.data(), nullptr, 5), nullptr);
    EXPECT_EQ(fastq_uncompress_into(nullptr, 4, out.data(), 4), nullptr);
    EXPECT_EQ(::fastq_whole_records(text.data(), text.size(), 1), text.size());
    EXPECT_EQ(::fastq_whole_records(nullptr, 5, 1), 0u);
}

}  // namespace
