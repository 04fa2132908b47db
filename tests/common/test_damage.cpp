// Damaged streams of every codec of the codec table (support/codec_table.h)
// are refused, not decoded into wrong bytes reported as a success.
//
// Containers, every row of the table.  Samples: a generated text-like
// buffer and two corpus files, each cut to 32 KiB.  Per sample and row:
//  - truncation: every cut in the first 32 and the last 128 bytes of the
//    stream and 64 cuts spread between, all refused;
//  - single-bit flips at 300 positions spread evenly over the stream (the
//    bit varies with the position): refused or exact in at least 99 %.
// The figures go to standard output, one line per row and sample.
//
// rANS blocks, every decoder family of the table (the 4x16 kernels, 4-way
// and 32-way, both orders, scalar, SSE4.1 and AVX2; the 4x8 codec, both
// orders; the early 32-way codec, both orders, scalar and AVX2), each
// through the same checks:
//   - truncations of a few streams are refused (every cut near either end);
//   - a changed stored state (the encoder's final state, which the decoder
//     starts from) is refused: the lanes no longer end at the encoder's
//     initial state;
//   - a tiny stream announcing 2^31 - 2 bytes fails where its words run out,
//     having written next to nothing of the output it was given;
//   - on single-bit flips over the whole stream, every variant of a family
//     takes the same decision, and what is accepted is exactly the input.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "harness/guarded.h"
#include "support/codec_table.h"
#include "support/corpus.h"
#include "support/test_data.h"

namespace {

using testsupport::Bytes;
using testsupport::CodecRow;
using testsupport::DecoderFamily;
using testsupport::DecoderVariant;
using harness::LazyBuffer;

// ---------------------------------------------------------------- containers

constexpr size_t kSampleBytes = 32 * 1024;
constexpr int kFlips = 300;

struct Sample {
    std::string name;
    Bytes data;
};

std::vector<Sample> samples() {
    std::vector<Sample> v = {{"markov", testsupport::markov_bytes(kSampleBytes, 13)}};
    for (const char *name : {"orig/text_en_alice29.txt", "derived/fq_HiSeqX_8bin_qual_lines_nl.txt"}) {
        Bytes d = testsupport::load_corpus_file(name);
        if (d.empty()) continue;
        if (d.size() > kSampleBytes) d.resize(kSampleBytes);
        v.push_back({name, std::move(d)});
    }
    return v;
}

// The cut lengths tried on a stream of n bytes (each below n).
std::vector<size_t> container_cuts(size_t n) {
    std::vector<size_t> cuts;
    for (size_t k = 0; k < n; k++) {
        const bool head = k < 32, tail = k + 128 >= n;
        const bool spread = n > 160 && k >= 32 && (k - 32) % ((n - 160) / 64 + 1) == 0;
        if (head || tail || spread) cuts.push_back(k);
    }
    return cuts;
}

class Damage : public testing::TestWithParam<size_t> {};

TEST_P(Damage, TruncationsAreRefusedAndBitFlipsNeverDecodeWrong) {
    const CodecRow row = testsupport::codec_rows()[GetParam()];
    if (!row.checked) {
        GTEST_SKIP() << row.name << ": its decoders do not check their final states yet";
    }
    for (const Sample &sample : samples()) {
        SCOPED_TRACE(row.name + " on " + sample.name);
        const auto stream = row.encode(sample.data);
        ASSERT_TRUE(stream);
        const Bytes &s = *stream;
        ASSERT_EQ(row.decode(s), sample.data);

        int cuts = 0, cuts_refused = 0;
        for (size_t k : container_cuts(s.size())) {
            const Bytes t(s.begin(), s.begin() + long(k));
            cuts++;
            if (!row.decode(t)) {
                cuts_refused++;
            } else {
                ADD_FAILURE() << "cut to " << k << " of " << s.size() << " bytes accepted";
            }
        }

        int refused = 0, exact = 0, wrong = 0;
        for (int i = 0; i < kFlips; i++) {
            Bytes c = s;
            const size_t at = size_t(uint64_t(i) * s.size() / kFlips);
            c[at] ^= uint8_t(1u << ((i * 3) % 8));
            const auto d = row.decode(c);
            if (!d) {
                refused++;
            } else if (*d == sample.data) {
                exact++;
            } else {
                wrong++;
            }
        }
        std::printf("damage %-16s %-42s %6zu bytes: cuts refused %d/%d; flips refused %d, exact %d, wrong %d (%.1f %% safe)\n",
                    row.name.c_str(), sample.name.c_str(), s.size(), cuts_refused, cuts, refused,
                    exact, wrong, 100.0 * (refused + exact) / kFlips);
        EXPECT_LE(wrong * 100, kFlips * 1) << wrong << " of " << kFlips << " flips decoded wrong";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, Damage,
                         testing::Range(size_t(0), testsupport::codec_rows().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             std::string n = testsupport::codec_rows()[info.param].name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// ---------------------------------------------------------------- rANS blocks

constexpr uint32_t kHuge = 0x7FFFFFFE;  // the largest length any decoder accepts

// Every decoder family of the table.
std::vector<DecoderFamily> families() {
    std::vector<DecoderFamily> v;
    for (const testsupport::Codec &c : testsupport::codecs()) v.insert(v.end(), c.families.begin(), c.families.end());
    return v;
}

// Inputs of several shapes, all at least 32 bytes; the third is flat.
constexpr size_t kFlat = 2;
std::vector<Bytes> inputs() {
    return {testsupport::markov_bytes(3000, 1), testsupport::skewed_bytes(1777, 2),
            testsupport::random_bytes(1000, 3), testsupport::run_bytes(5000, 4),
            testsupport::random_bytes(45, 5, 6)};
}

// Decodes a damaged stream with every available variant of the family: they
// must all refuse it or all decode it to the same bytes.  Returns whether it
// was accepted with bytes other than `in`.
bool judge(const DecoderFamily &f, const Bytes &bad, const Bytes &in, const std::string &what) {
    std::optional<std::optional<Bytes>> first;
    for (const DecoderVariant &v : f.variants) {
        if (!v.available()) continue;
        std::optional<Bytes> out = v.decode(bad, in.size());
        if (!first) {
            first = std::move(out);
            continue;
        }
        EXPECT_EQ(out.has_value(), first->has_value()) << v.name << " decides otherwise: " << what;
        if (out && *first) {
            EXPECT_TRUE(*out == **first) << v.name << " decodes otherwise: " << what;
        }
    }
    return *first && **first != in;
}

// Truncation lengths: every one within 300 bytes of either end (table,
// states, the last words) and 200 spread over the rest.
std::vector<size_t> block_cuts(size_t size) {
    std::vector<size_t> cuts;
    for (size_t len = 0; len < size; len++)
        if (len < 300 || len + 300 >= size || len % (size / 200 + 1) == 0) cuts.push_back(len);
    return cuts;
}

class RansDamage : public testing::TestWithParam<DecoderFamily> {};

TEST_P(RansDamage, EveryTruncationIsRefused) {
    const DecoderFamily &f = GetParam();
    for (const Bytes &in : inputs()) {
        const Bytes s = f.encode(in);
        ASSERT_FALSE(s.empty());
        for (const DecoderVariant &v : f.variants) {
            if (!v.available()) continue;
            ASSERT_EQ(v.decode(s, in.size()), in) << v.name;
            size_t accepted = 0;
            for (size_t len : block_cuts(s.size())) {
                Bytes cut(s.begin(), s.begin() + long(len));
                // A header that holds the compressed length (4x8) keeps it
                // true, so that the cut is a truncation, not a header fault.
                if (f.records_length && len >= 5) tessaloom::store_le32(cut.data() + 1, uint32_t(len - 9));
                accepted += v.decode(cut, in.size()).has_value();
            }
            EXPECT_EQ(accepted, 0u) << v.name << " n=" << in.size() << " of " << s.size() << " cuts";
        }
    }
}

// Every bit of every stored state flipped in turn.  Wherever the decoders'
// paths of a damaged and an intact state merge again (rANS decoding can
// resynchronise, mostly on a dominant symbol, whose steps shrink a state
// difference), the block ends at the right final states and decodes with a
// few wrong bytes: that cannot be told from an intact block.  So the test
// asks for at least 99 % refused or exact, and that every variant decides
// alike and decodes alike.  The flat 256-symbol input is left out here: its
// frequencies are close to 16, and a step with f = 16 keeps the state's high
// bits and its low four and drops the symbol's eight, so a flip there changes
// one byte and nothing else (the whole-stream flips below include it).
TEST_P(RansDamage, ChangedStoredStateIsRefused) {
    const DecoderFamily &f = GetParam();
    size_t cases = 0, wrong = 0;
    const std::vector<Bytes> all = inputs();
    for (size_t i = 0; i < all.size(); i++) {
        if (i == kFlat) continue;
        const Bytes &in = all[i];
        const Bytes s = f.encode(in);
        const size_t at = f.states_at(s);
        ASSERT_LE(at + 4 * size_t(f.states), s.size());
        for (size_t bit = 0; bit < 32 * size_t(f.states); bit++) {
            Bytes bad = s;
            bad[at + bit / 8] ^= uint8_t(1u << (bit % 8));
            cases++;
            wrong += judge(f, bad, in, "state bit " + std::to_string(bit));
        }
    }
    EXPECT_LE(wrong * 100, cases) << wrong << " of " << cases << " decoded to wrong bytes";
}

// A few hundred bytes of a valid stream announcing 2^31 - 2 bytes: the lanes
// need words as soon as the coded symbols are through, and the decoder stops
// there.  Where the call takes the caller's buffer, that buffer is a lazily
// provided 2 GiB of which next to nothing may have been written.
TEST_P(RansDamage, RunningOutOfWordsFailsAtOnce) {
    const DecoderFamily &f = GetParam();
    for (const Bytes &in : {testsupport::markov_bytes(300, 7), testsupport::random_bytes(100, 8)}) {
        const Bytes s = f.encode(in);
        for (const DecoderVariant &v : f.variants) {
            if (!v.available()) continue;
            LazyBuffer out(f.takes_out ? kHuge : 1);
            EXPECT_FALSE(v.decode_announcing(s, kHuge, f.takes_out ? out.data() : nullptr)) << v.name;
            const long pages = out.resident_pages();
            if (f.takes_out && pages >= 0) {
                // Order-1 lanes write their own segments: a page or two each.
                EXPECT_LE(pages, 2 * f.states + 8) << v.name;
            }
        }
    }
}

// Single-bit flips at up to ~600 positions spread over each stream (tables,
// states and words), the bit turning with the position: at least 99 %
// refused or exact, every variant alike.
TEST_P(RansDamage, BitFlipsAreRefusedOrDecodeExactly) {
    const DecoderFamily &f = GetParam();
    size_t cases = 0, wrong = 0;
    for (const Bytes &in : inputs()) {
        const Bytes s = f.encode(in);
        const size_t step = s.size() / 600 + 1;
        for (size_t pos = f.header; pos < s.size(); pos += step) {
            const int bit = int(pos * 3 % 8);
            Bytes bad = s;
            bad[pos] ^= uint8_t(1u << bit);
            cases++;
            wrong += judge(f, bad, in, "flip at " + std::to_string(pos) + " bit " + std::to_string(bit));
        }
    }
    EXPECT_LE(wrong * 100, cases) << wrong << " of " << cases << " decoded to wrong bytes";
}

std::string family_name(const testing::TestParamInfo<DecoderFamily> &info) {
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Families, RansDamage, testing::ValuesIn(families()), family_name);

}  // namespace
