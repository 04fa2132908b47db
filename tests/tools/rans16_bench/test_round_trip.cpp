// rans16_bench end to end: block-mode and raw-mode round trips of whole
// files, real (the corpus, when present) and generated.
#include "../tools/rans16_bench/quality_sample.h"
#include "support/corpus.h"
#include "support/rans16_bench_run.h"

namespace benchrun {
namespace {

class RansBenchRoundTrip : public BenchProgram {
protected:
    // Encodes `file` with the flags in block mode (or raw mode), decodes the
    // result and expects the original bytes back.
    void expect_round_trip(const std::string &file, const Bytes &original, const char *flags,
                           bool raw) {
        const std::string encoded = path(raw ? "enc.raw" : "enc.bin");
        std::vector<std::string> enc = {"-o", flags, file, encoded};
        std::vector<std::string> dec = {"-d", encoded};
        if (raw) {
            enc.insert(enc.begin(), "-r");
            dec.insert(dec.begin(), "-r");
        }
        Result e = run(enc);
        ASSERT_EQ(e.status, 0) << file << " " << flags << ": " << e.err;
        Result d = run(dec);
        ASSERT_EQ(d.status, 0) << file << " " << flags << ": " << d.err;
        EXPECT_TRUE(d.out == original) << file << " flags " << flags << (raw ? " raw" : " blocks")
                                       << ": " << d.out.size() << " of " << original.size()
                                       << " bytes";
    }
};

TEST_F(RansBenchRoundTrip, GeneratedFiles) {
    struct Input {
        const char *name;
        Bytes data;
    } inputs[] = {
        {"quality", quality_sample::generate(2500000)},
        {"skewed", skewed_bytes(1100000, 21)},
        {"random", random_bytes(1062928 + 1000, 22)},
        {"one_symbol", Bytes(1062928 * 2 + 7, 'Q')},
    };
    for (const Input &in : inputs) {
        const std::string file = write_file(std::string(in.name) + ".bin", in.data);
        for (const char *flags : {"0", "1", "0x04", "0x05", "0xc5", "0x8d.4"}) {
            expect_round_trip(file, in.data, flags, false);
            expect_round_trip(file, in.data, flags, true);
        }
    }
}

TEST_F(RansBenchRoundTrip, CorpusFiles) {
    SKIP_WITHOUT_CORPUS();
    for (const std::string &name : testsupport::corpus_names()) {
        const std::string file = testsupport::corpus_dir() + "/" + name;
        const Bytes original = testsupport::load_corpus_file(name);
        expect_round_trip(file, original, "0xc5", false);
        expect_round_trip(file, original, "1", true);
    }
}

}  // namespace
}  // namespace benchrun
