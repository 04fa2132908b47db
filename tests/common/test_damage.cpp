// Damaged streams of every codec: truncations are refused, and a changed
// bit is refused or (where it changes nothing the decoder uses) decodes to
// exactly the original, never to other bytes reported as a success.
//
// Samples: a generated text-like buffer and two corpus files, each cut to
// 32 KiB.  Per sample and codec row:
//  - truncation: every cut in the first 32 and the last 128 bytes of the
//    stream and 64 cuts spread between, all refused;
//  - single-bit flips at 300 positions spread evenly over the stream (the
//    bit varies with the position): refused or exact in at least 99 %.
// The figures go to standard output, one line per row and sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/codec_table.h"
#include "support/corpus.h"
#include "support/test_data.h"

namespace {

using testsupport::Bytes;
using testsupport::CodecRow;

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
std::vector<size_t> cut_points(size_t n) {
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
        for (size_t k : cut_points(s.size())) {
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

}  // namespace
