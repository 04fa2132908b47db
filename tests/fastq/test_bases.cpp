// The base stream of a FASTQ block: round trips over generated edge cases
// and real reads at every kind of level, the choice of method where it is
// forced, and decoding of cut and changed streams placed against a guard
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fastq/bases.h"
#include "fastq/bases_fast.h"
#include "fastq/bases_format.h"
#include "fastq/bases_fixtures.h"
#include "harness/corpus_files.h"
#include "harness/guarded.h"

using namespace tessaloom::fastq;
using namespace basesfix;

namespace {

struct Case {
    const char *name;
    Reads reads;
};

std::vector<Case> edge_cases() {
    std::vector<Case> cases;
    cases.push_back({"no reads", {}});
    cases.push_back({"reads of length 0", from_strings({"", "", ""})});
    cases.push_back({"one base", from_strings({"G"})});
    cases.push_back({"all N", from_strings({std::string(5000, 'N')})});
    cases.push_back({"N runs at read ends", from_strings({"NNNNACGTACGGT", "ACGTTGCANN", "N", "NNNNNNNNNN",
                                                          "TTGACNNNNNNNNNNNNNACGTA" + random_acgt(300, 1)})});
    cases.push_back({"lower case and lower-case n",
                     from_strings({"acgtacgtnnACGTacgtRYkm", "ttttt", "", "ggccaaNNNNaacc" + random_acgt(200, 2)})});
    cases.push_back({"IUPAC codes", from_strings({"RYKMSWBDHVN.-*", "acgtRYKMSWBDHVNacgt", random_acgt(400, 3)})});
    std::string every;
    for (int round = 0; round < 3; round++)
        for (int b = 0; b < 256; b++) every.push_back(char(b));
    cases.push_back({"every byte value", in_reads(std::vector<uint8_t>(every.begin(), every.end()), 37)});
    std::string homo;
    for (char c : std::string("ACGTA")) homo += std::string(20000, c);
    cases.push_back({"long homopolymers", in_reads(std::vector<uint8_t>(homo.begin(), homo.end()), 150)});
    const std::string rnd = random_acgt(100000, 4);
    cases.push_back({"random ACGT", in_reads(std::vector<uint8_t>(rnd.begin(), rnd.end()), 100)});
    Reads mixed = sampled_reads(5000, 400, 100, 5);
    mixed.lengths.insert(mixed.lengths.begin() + 7, 0);
    mixed.lengths.push_back(0);
    cases.push_back({"sampled reads with empty ones", mixed});
    return cases;
}

TEST(FastqBases, EdgeCasesRoundTripAtEveryLevel) {
    for (const Case &c : edge_cases()) {
        for (int level : {1, 2, 3, 4, 5, 7, 9}) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            round_trip(c.reads, level);
        }
    }
}

// Random bases cost the model more than two bits each: the encoder packs
// them instead, and a stream with bytes that are no base at all is stored.
TEST(FastqBases, IncompressibleInputFallsBackToPackingOrStoring) {
    const std::string rnd = random_acgt(100000, 6);
    const Reads acgt = in_reads(std::vector<uint8_t>(rnd.begin(), rnd.end()), 150);
    std::vector<uint8_t> every(256 * 40);
    for (size_t i = 0; i < every.size(); i++) every[i] = uint8_t(i * 97);
    const Reads bytes = in_reads(every, 100);
    for (int level : {1, 5, 9}) {
        SCOPED_TRACE(level);
        const std::vector<uint8_t> a = round_trip(acgt, level);
        ASSERT_GE(a.size(), 2u);
        EXPECT_EQ(a[1], BASES_PACKED);
        EXPECT_LE(a.size(), rnd.size() / 4 + 8);
        const std::vector<uint8_t> b = round_trip(bytes, level);
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b[1], BASES_STORED);
        EXPECT_EQ(b.size(), every.size() + BASES_HEADER);
    }
}

// Reads of both strands of a small genome at 8x coverage: both models must
// learn the genome (the reverse complements included) and end far below
// the packing's two bits per base (the genome and the read positions
// alone take some 0.4); the lowest levels pack.
TEST(FastqBases, ModelsLearnBothStrandsOfOverlappingReads) {
    const Reads r = sampled_reads(20000, 1600, 100, 7);
    const struct {
        int level;
        BasesMethod method;
    } levels[] = {{1, BASES_PACKED}, {3, BASES_FAST}, {5, BASES_FAST}, {7, BASES_MODEL}, {9, BASES_MODEL}};
    for (const auto &l : levels) {
        SCOPED_TRACE(l.level);
        const std::vector<uint8_t> coded = round_trip(r, l.level);
        ASSERT_GE(coded.size(), 2u);
        EXPECT_EQ(coded[1], l.method);
        if (l.method != BASES_PACKED) {
            EXPECT_LT(coded.size() * 8, r.bases.size());  // under one bit per base
        }
    }
}

// The reverse-complement flag is part of the fast model, not a hint: the
// stream of reads from both strands, with the flag cleared, no longer
// decodes (the decoder's tables part from the encoder's after the first
// read).
TEST(FastqBases, FastModelWithoutItsReverseFlagIsRefused) {
    const Reads forward = sampled_reads(20000, 1600, 100, 7);
    const std::vector<uint8_t> both = round_trip(forward, 5);
    std::vector<uint8_t> cleared = both;
    const size_t shape = BASES_HEADER + 2;  // no case runs, no exceptions
    ASSERT_EQ(cleared[shape], 12);
    ASSERT_TRUE(cleared[shape + 2] & FAST_LEARN_REVERSE);
    cleared[shape + 2] &= uint8_t(~FAST_LEARN_REVERSE);
    std::vector<uint8_t> back;
    EXPECT_FALSE(decode(cleared, forward, &back) && back == forward.bases);
}

// Real reads (a run's reads; genomes cut into reads): the model must beat
// the packing where the reads repeat (a single genome of 16 kb does not).
TEST(FastqBases, CorpusReadsRoundTripSmallerThanPacked) {
    const std::string dir = TESSALOOM_CORPUS_DIR;
    const struct {
        const char *file;
        uint32_t read_length;
        double most;  // of the packed size
    } files[] = {{"derived/fq_ERR127302_bases_concat.txt", 72, 0.9},
                 {"derived/dna_human_mitochondrion_bases.txt", 150, 1.0},
                 {"derived/dna_human_chr22_20-21Mb_bases.txt", 100, 0.97}};
    int found = 0;
    for (const auto &f : files) {
        const std::vector<uint8_t> data = harness::read_file(dir + "/" + f.file);
        if (data.empty()) continue;
        found++;
        SCOPED_TRACE(f.file);
        const Reads r = in_reads(data, f.read_length);
        const std::vector<uint8_t> packed = round_trip(r, 1);
        for (int level : {5, 9}) {
            const std::vector<uint8_t> model = round_trip(r, level);
            EXPECT_LE(double(model.size()), f.most * double(packed.size())) << level;
        }
    }
    if (!found) GTEST_SKIP() << "corpus not found at " << dir;
}

// The packed layout byte for byte, as docs/formats/fastq-bases.md gives it:
// the case list (one run of 4 at 20), the exception list (one run of two N
// at 0), then the 22 remaining codes four to a byte, the first lowest.
TEST(FastqBases, PackedStreamIsTheDocumentedLayout) {
    const Reads r = from_strings({"NNACGTACGTACGTACGTAC", "acgt"});
    const std::vector<uint8_t> coded = round_trip(r, 1);
    const std::vector<uint8_t> expected = {0x01, 0x01,                          // version, packed
                                           0x01, 0x14, 0x03,                    // case runs
                                           0x01, 0x00, 0x01, 'N',               // exception runs
                                           0xE4, 0xE4, 0xE4, 0xE4, 0x44, 0x0E};  // codes
    EXPECT_EQ(coded, expected);
}

// Each model's stream of a fixed input, as a hash of its bytes: the models
// are integer arithmetic throughout, so every target (the emulated
// big-endian and 32-bit ones included) must write these very bytes.  A
// change of a model changes its hash; the constants change with the
// stream, knowingly.
TEST(FastqBases, ModelStreamIsTheSameOnEveryTarget) {
    Reads r = sampled_reads(3000, 300, 90, 11);
    r.bases[17] = 'N';
    r.bases[500] = 'g';
    const struct {
        int level;
        BasesMethod method;
        size_t size;
        uint64_t hash;
    } pinned[] = {{9, BASES_MODEL, 1998u, 5108044273537582913ull}, {5, BASES_FAST, 2946u, 8469805165202399557ull}};
    for (const auto &p : pinned) {
        SCOPED_TRACE(p.level);
        const std::vector<uint8_t> coded = round_trip(r, p.level);
        ASSERT_EQ(coded[1], p.method);
        EXPECT_EQ(coded.size(), p.size);
        EXPECT_EQ(fnv1a(coded), p.hash);
    }
}

// The fast model's shape bytes after the run lists (order, largest table,
// flags), and every value outside their ranges refused, as is the lanes
// flag set on a stream of one coder.
TEST(FastqBases, FastShapeIsTheDocumentedLayout) {
    const Reads r = sampled_reads(3000, 300, 90, 12);
    const std::vector<uint8_t> coded = round_trip(r, 5);
    ASSERT_EQ(coded[1], BASES_FAST);
    const size_t shape = BASES_HEADER + 2;  // two empty run lists
    EXPECT_EQ(coded[shape], 12);
    EXPECT_EQ(coded[shape + 1], 22);
    EXPECT_EQ(coded[shape + 2], FAST_LEARN_REVERSE);
    const struct {
        size_t at;
        uint8_t value;
    } bad[] = {{0, 0}, {0, 1}, {0, 25}, {0, 255}, {1, 9}, {1, 25}, {1, 0}, {2, 4}, {2, 0x81}, {2, 3}};
    for (const auto &b : bad) {
        std::vector<uint8_t> changed = coded;
        changed[shape + b.at] = b.value;
        EXPECT_FALSE(decode(changed, r, nullptr)) << b.at << " " << int(b.value);
    }
}

TEST(FastqBases, LengthsThatDoNotSumToTheSizeAreRefused) {
    const Reads r = from_strings({"ACGT", "GGA"});
    const std::vector<uint8_t> coded = round_trip(r, 5);
    uint8_t out[16];
    const uint32_t short_lengths[] = {4, 2};
    EXPECT_FALSE(decode_bases(coded.data(), coded.size(), short_lengths, 2, 7, out));
    EXPECT_FALSE(decode_bases(coded.data(), coded.size(), r.lengths.data(), 2, 6, out));
    EXPECT_EQ(encode_bases(r.bases.data(), 7, short_lengths, 2, 5, out, sizeof out), 0u);
}

TEST(FastqBases, TooSmallOutputGivesZero) {
    const Reads r = sampled_reads(3000, 200, 100, 8);
    for (int level : {5, 9}) {
        const std::vector<uint8_t> coded = round_trip(r, level);
        for (size_t cap : {size_t(0), size_t(1), size_t(6), coded.size() / 2, coded.size() - 1}) {
            std::vector<uint8_t> out(cap + 1, 0xAA);
            const size_t n = encode_bases(r.bases.data(), r.bases.size(), r.lengths.data(), r.lengths.size(),
                                          level, out.data(), cap);
            if (n) {
                // A smaller method may fit where the model did not.
                EXPECT_LE(n, cap);
            }
            EXPECT_EQ(out[cap], 0xAA) << level << " " << cap;
        }
    }
}

// One stream of each method (and of each model with both run lists), with
// the level that writes it.
struct HostileCase {
    const char *name;
    Reads reads;
    int level;
};
std::vector<HostileCase> hostile_sources() {
    std::vector<HostileCase> cases;
    cases.push_back({"stored", from_strings({"\x01\x02\x03xyz", "\xff"}), 5});
    cases.push_back({"packed", from_strings({"ACGTNNacgtRYAC", "GGGTTTAAACCC", "nnACGT"}), 5});
    Reads model = sampled_reads(800, 40, 60, 9);
    model.bases[5] = 'N';
    model.bases[100] = 'a';
    model.bases[101] = 'c';
    cases.push_back({"fast model", model, 5});
    cases.push_back({"mixing model", model, 9});
    return cases;
}

TEST(FastqBases, CutStreamsAreRefused) {
    for (const HostileCase &c : hostile_sources()) {
        const std::vector<uint8_t> coded = round_trip(c.reads, c.level);
        for (size_t n = 0; n < coded.size(); n++) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(n));
            EXPECT_FALSE(decode(std::vector<uint8_t>(coded.begin(), coded.begin() + long(n)), c.reads, nullptr));
        }
        std::vector<uint8_t> longer = coded;
        longer.push_back(0);
        EXPECT_FALSE(decode(longer, c.reads, nullptr)) << c.name;
    }
}

// Every byte changed in a few ways: the decoder stays inside its guarded
// buffers (a fault or ASan would say otherwise), and refuses every change of
// the header, the run lists and the packing that the checks can see.
TEST(FastqBases, ChangedBytesNeverReachOutside) {
    for (const HostileCase &c : hostile_sources()) {
        const std::vector<uint8_t> coded = round_trip(c.reads, c.level);
        size_t refused = 0, tried = 0;
        for (size_t i = 0; i < coded.size(); i++) {
            for (uint8_t x : {0x01, 0x80, 0xFF, 0x3C}) {
                std::vector<uint8_t> bad = coded;
                bad[i] ^= x;
                std::vector<uint8_t> back;
                const bool ok = decode(bad, c.reads, &back);
                tried++;
                refused += !ok;
                if (i < BASES_HEADER) {
                    EXPECT_FALSE(ok) << c.name << " byte " << i;
                }
            }
        }
        // Most changes are caught (the model's coder ends elsewhere).
        if (coded[1] != BASES_STORED) {
            EXPECT_GT(refused * 2, tried) << c.name;
        }
    }
}

// A model stream cut after its first bytes, for reads of 64 MiB: the
// decoder stops soon after its coder runs dry instead of writing all of it.
TEST(FastqBases, CutModelStreamStopsEarly) {
    const Reads r = sampled_reads(2000, 200, 100, 10);
    for (const int level : {5, 9}) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> coded = round_trip(r, level);
        ASSERT_EQ(coded[1], level == 5 ? BASES_FAST : BASES_MODEL);
        coded.resize(coded.size() / 2);
        const size_t size = size_t(64) << 20;
        std::vector<uint32_t> lengths(size / 1024, 1024);
        harness::LazyBuffer out(size);
        EXPECT_FALSE(decode_bases(coded.data(), coded.size(), lengths.data(), lengths.size(), size, out.data()));
        const long pages = out.resident_pages();
        if (pages >= 0) {
            EXPECT_LT(size_t(pages) * harness::page_size(), size / 64);
        }
    }
}

}  // namespace
