// The fast model in lanes: where the lanes are cut, round trips of every
// shape of reads a lane can meet (fewer reads than lanes, empty reads and
// reads of exceptions alone at the cuts), streams of one coder for large
// blocks (as written before lanes) still decoding, a pinned stream, and
// damaged lane streams refused inside their buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fastq/bases.h"
#include "fastq/bases_fast.h"
#include "fastq/bases_fixtures.h"
#include "fastq/bases_format.h"
#include "fastq/bases_lanes.h"
#include "fastq/bases_runs.h"
#include "fastq/bases_select.h"
#include "tessaloom/rans16.h"

using namespace tessaloom::fastq;
using namespace basesfix;

namespace {

constexpr size_t SHAPE_AT = BASES_HEADER + 2;  // after two empty run lists

TEST(FastqLanes, CutFollowsTheCodedBases) {
    const struct {
        const char *name;
        std::vector<uint32_t> coded;
        std::vector<size_t> first;  // lanes 1..7
    } cases[] = {
        {"equal reads", {10, 10, 10, 10, 10, 10, 10, 10}, {1, 2, 3, 4, 5, 6, 7}},
        // A lane starts at the first read with at least j * nsym / 8 bases
        // before it (40 * j / 8 = 5, 10, ..., 35).
        {"unequal reads", {5, 4, 1, 20, 0, 10}, {1, 3, 4, 4, 4, 4, 6}},
        {"one read", {100}, {1, 1, 1, 1, 1, 1, 1}},
        {"empty reads first", {0, 0, 0, 8}, {4, 4, 4, 4, 4, 4, 4}},
        {"no reads", {}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t nsym = 0;
        for (uint32_t n : c.coded) nsym += n;
        const FastLaneCut cut = fast_lane_cut(c.coded.data(), c.coded.size(), nsym);
        EXPECT_EQ(cut.first[0], 0u);
        EXPECT_EQ(cut.first[FAST_LANE_COUNT], c.coded.size());
        EXPECT_EQ(cut.at[FAST_LANE_COUNT], nsym);
        for (uint32_t j = 1; j < FAST_LANE_COUNT; j++) {
            EXPECT_EQ(cut.first[j], c.first[j - 1]) << j;
            uint64_t before = 0;
            for (size_t r = 0; r < cut.first[j]; r++) before += c.coded[r];
            EXPECT_EQ(cut.at[j], before) << j;
        }
    }
}

struct LaneCase {
    const char *name;
    Reads reads;
};

std::vector<LaneCase> lane_cases() {
    std::vector<LaneCase> cases;
    cases.push_back({"sampled reads", sampled_reads(40000, 1500, 100, 21)});
    // Repeats of a random stretch, so that the model wins over the packing.
    auto repeated = [](size_t n, uint32_t seed) {
        const std::string unit = random_acgt(5000, seed);
        std::string s;
        while (s.size() < n) s += unit;
        return s.substr(0, n);
    };
    cases.push_back({"one long read", from_strings({repeated(90000, 22)})});
    cases.push_back({"two reads", from_strings({repeated(50000, 23), repeated(40000, 24)})});
    // Around every cut: empty reads, reads of N alone, an N run over a read
    // end and lower-case runs, so a lane may start on a read without coded
    // bases.
    std::vector<std::string> reads;
    const Reads sampled = sampled_reads(30000, 800, 100, 25);
    for (size_t i = 0; i < 800; i++) {
        std::string s(sampled.bases.begin() + long(i * 100), sampled.bases.begin() + long(i * 100 + 100));
        if (i % 200 == 199) {
            reads.push_back("");
            reads.push_back("NNNN");
            s.replace(97, 3, "NNN");
        }
        if (i % 200 == 0) {
            s.replace(0, 4, "NNNN");
            for (size_t k = 10; k < 30; k++) s[k] = char(s[k] | 0x20);
        }
        reads.push_back(s);
    }
    reads.push_back("");
    cases.push_back({"exceptions and empty reads at the cuts", from_strings(reads)});
    // Reads of very different lengths: one lane holds many, another one.
    std::vector<std::string> mixed = {repeated(70000, 26)};
    for (int i = 0; i < 300; i++) mixed.push_back(repeated(size_t(1 + i % 37), 26));
    cases.push_back({"one long read among short ones", from_strings(mixed)});
    return cases;
}

TEST(FastqLanes, EveryShapeOfReadsRoundTrips) {
    for (const LaneCase &c : lane_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> coded = round_trip(c.reads, 5);
        ASSERT_GT(coded.size(), SHAPE_AT + 3);
        ASSERT_EQ(coded[1], BASES_FAST);
        const size_t shape = BASES_HEADER + runs_measure(c.reads.bases.data(), c.reads.bases.size()).bytes;
        EXPECT_TRUE(coded[shape + 2] & FAST_IN_LANES);
    }
}

// Overlapping reads take lanes at level 6 once they pass FAST_LANES_MIN
// coded bases, and the lanes cost next to nothing against one coder.
TEST(FastqLanes, LanesCostLittleAgainstOneCoder) {
    const Reads r = sampled_reads(40000, 1500, 100, 31);
    const std::vector<uint8_t> lanes = round_trip(r, 6);
    ASSERT_EQ(lanes[1], BASES_FAST);
    ASSERT_EQ(lanes[SHAPE_AT + 2], FAST_LEARN_REVERSE | FAST_IN_LANES);
    const FastShape shape{12, 24, FAST_LEARN_REVERSE};
    std::vector<uint8_t> one(r.bases.size());
    const size_t n = fast_encode(r.bases.data(), r.lengths.data(), r.lengths.size(), r.bases.size(), shape,
                                 one.data(), one.size());
    ASSERT_GT(n, 0u);
    EXPECT_LT(double(lanes.size()), 1.02 * double(n + SHAPE_AT + 3));
}

// A block of many bases coded by one coder, as the encoder wrote it before
// it had lanes: the stream still decodes.
TEST(FastqLanes, OneCoderStreamsOfLargeBlocksStillDecode) {
    const Reads r = sampled_reads(40000, 1500, 100, 32);
    const FastShape shape{12, 24, FAST_LEARN_REVERSE};
    std::vector<uint8_t> coded = {BASES_VERSION, BASES_FAST, 0, 0, shape.order, shape.max_bits, shape.flags};
    std::vector<uint8_t> body(r.bases.size());
    const size_t n = fast_encode(r.bases.data(), r.lengths.data(), r.lengths.size(), r.bases.size(), shape,
                                 body.data(), body.size());
    ASSERT_GT(n, 0u);
    coded.insert(coded.end(), body.begin(), body.begin() + long(n));
    std::vector<uint8_t> back;
    EXPECT_TRUE(decode(coded, r, &back));
    EXPECT_TRUE(back == r.bases);
}

// The lane stream of a fixed input, as a hash of its bytes: integer
// arithmetic only, so every target must write these bytes.
TEST(FastqLanes, StreamIsTheSameOnEveryTarget) {
    Reads r = sampled_reads(20000, 700, 100, 33);
    r.bases[17] = 'N';
    r.bases[40000] = 'g';
    const struct {
        int level;
        size_t size;
        uint64_t hash;
    } pinned[] = {{5, 11099u, 11185977883506495955ull}, {6, 11099u, 17583757707395743281ull}};
    for (const auto &p : pinned) {
        SCOPED_TRACE(p.level);
        const std::vector<uint8_t> coded = round_trip(r, p.level);
        ASSERT_EQ(coded[1], BASES_FAST);
        EXPECT_EQ(coded.size(), p.size);
        EXPECT_EQ(fnv1a(coded), p.hash);
    }
}

// Level 5 tries the reverse complements' learning on a large block's first
// sixteenth and keeps it only where it pays: reads of both strands at high
// coverage keep it, reads of one strand (nothing to learn) drop it, and
// level 6 keeps it always.  (Two million bases a block: not among the
// tests run under emulation.)
TEST(FastqLanes, LongReverseLearningIsKeptWhereItPays) {
    const size_t reads = (REVERSE_TRIAL_MIN + 99) / 100 + 10;
    const Reads both = sampled_reads(50000, reads, 100, 44);
    const std::string genome = random_acgt(50000, 45);
    std::vector<std::string> forward;
    for (size_t i = 0; i < reads; i++) forward.push_back(genome.substr((i * 2654435761u) % 49900, 100));
    const struct {
        const char *name;
        Reads reads;
        int level;
        bool learns;
    } cases[] = {{"both strands", both, 5, true},
                 {"one strand", from_strings(forward), 5, false},
                 {"one strand at level 6", from_strings(forward), 6, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> coded = round_trip(c.reads, c.level);
        ASSERT_EQ(coded[1], BASES_FAST);
        EXPECT_TRUE(coded[SHAPE_AT + 2] & FAST_IN_LANES);
        EXPECT_EQ((coded[SHAPE_AT + 2] & FAST_LEARN_REVERSE) != 0, c.learns);
    }
}

// Cuts, a longer stream, and changed bytes over the lane lengths, the
// lanes' first bytes and the rest: refused, or at least never outside the
// guarded buffers; the lane lengths and every cut are always refused.
TEST(FastqLanes, DamagedLaneStreamsAreRefused) {
    const Reads r = sampled_reads(40000, 1000, 100, 34);
    const std::vector<uint8_t> coded = round_trip(r, 6);
    ASSERT_EQ(coded[SHAPE_AT + 2], FAST_LEARN_REVERSE | FAST_IN_LANES);
    for (size_t n = 0; n < coded.size(); n += 1 + n / 8) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(decode(std::vector<uint8_t>(coded.begin(), coded.begin() + long(n)), r, nullptr));
    }
    std::vector<uint8_t> longer = coded;
    longer.push_back(0);
    EXPECT_FALSE(decode(longer, r, nullptr));
    const size_t lengths_at = SHAPE_AT + 3;
    size_t refused = 0, tried = 0;
    for (size_t i = lengths_at; i < coded.size(); i += (i < lengths_at + 16 ? 1 : 509)) {
        for (uint8_t x : {0x01, 0x80, 0xFF}) {
            std::vector<uint8_t> bad = coded;
            bad[i] ^= x;
            const bool ok = decode(bad, r, nullptr);
            tried++;
            refused += !ok;
            if (i < lengths_at + 6) {
                EXPECT_FALSE(ok) << "byte " << i << " ^ " << int(x);
            }
        }
    }
    EXPECT_GT(refused * 10, tried * 9);
}

// The lanes coded straight from codes, for shapes the encoder does not
// choose; decoding with and without the vector kernel (where the
// processor has one) must give the same answer and the same codes, for
// whole and for damaged streams.
struct Coded {
    std::vector<uint8_t> codes;
    std::vector<uint32_t> per_read;
    std::vector<uint8_t> stream;
};

Coded lanes_of(const Reads &r, const FastShape &shape) {
    Coded c;
    c.codes.resize(r.bases.size());
    c.per_read.resize(r.lengths.size());
    fast_codes_of_reads(r.bases.data(), r.lengths.data(), r.lengths.size(), c.codes.data(), c.per_read.data());
    uint64_t nsym = 0;
    for (uint32_t n : c.per_read) nsym += n;
    c.codes.resize(nsym);
    c.stream.resize(nsym + 4096);
    const size_t n = fast_lanes_encode(c.codes.data(), c.per_read.data(), c.per_read.size(), nsym, shape,
                                       c.stream.data(), c.stream.size());
    c.stream.resize(n);
    return c;
}

bool lanes_decode(const Coded &c, const std::vector<uint8_t> &stream, const FastShape &shape, bool vector,
                  std::vector<uint8_t> *codes) {
    rans16_set_cpu(vector ? 0xFFFF : 0xFFFF & ~CPU_DEC_AVX2);
    codes->assign(c.codes.size(), 0xEE);
    const bool ok = fast_lanes_decode(stream.data(), stream.size(), c.per_read.data(), c.per_read.size(),
                                      c.codes.size(), shape, codes->data());
    rans16_set_cpu(0xFFFF);
    return ok;
}

TEST(FastqLanes, VectorAndScalarDecodersAgree) {
    std::vector<std::string> homopolymers;  // every lane in one context: rounds that touch one slot twice
    for (int i = 0; i < 1000; i++) homopolymers.push_back(std::string(100, "AC"[i % 2]) + random_acgt(20, uint32_t(i)));
    const struct {
        const char *name;
        Reads reads;
        FastShape shape;
    } cases[] = {
        {"order 12, hashed", sampled_reads(30000, 1200, 100, 41), {12, 24, FAST_LEARN_REVERSE | FAST_IN_LANES}},
        {"order 8, direct groups", sampled_reads(30000, 1200, 100, 42), {8, 24, FAST_IN_LANES}},
        {"order 20, scalar only", sampled_reads(30000, 1200, 100, 43), {20, 22, FAST_LEARN_REVERSE | FAST_IN_LANES}},
        {"homopolymers", from_strings(homopolymers), {12, 24, FAST_LEARN_REVERSE | FAST_IN_LANES}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const Coded c = lanes_of(k.reads, k.shape);
        ASSERT_GT(c.stream.size(), 0u);
        std::vector<std::vector<uint8_t>> streams = {c.stream};
        for (size_t cut : {c.stream.size() - 1, c.stream.size() / 2, size_t(9)})
            streams.emplace_back(c.stream.begin(), c.stream.begin() + long(cut));
        for (size_t at = 0; at < c.stream.size(); at += 1 + c.stream.size() / 23) {
            std::vector<uint8_t> changed = c.stream;
            changed[at] ^= 0x5A;
            streams.push_back(changed);
        }
        for (size_t i = 0; i < streams.size(); i++) {
            std::vector<uint8_t> scalar, vector;
            const bool scalar_ok = lanes_decode(c, streams[i], k.shape, false, &scalar);
            const bool vector_ok = lanes_decode(c, streams[i], k.shape, true, &vector);
            EXPECT_EQ(scalar_ok, vector_ok) << "stream " << i;
            if (i == 0) {
                EXPECT_TRUE(scalar_ok);
                EXPECT_TRUE(scalar == c.codes);
            }
            if (scalar_ok && vector_ok) {
                EXPECT_TRUE(scalar == vector) << "stream " << i;
            }
        }
    }
}

}  // namespace
