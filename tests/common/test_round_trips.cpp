// Round trips of every codec of the codec table (support/codec_table.h):
// each codec's groups of inputs chosen by structure under each of the
// group's flags or orders, and every corpus file under the codec's corpus
// flags.  The codec's entry says how it codes and in how many ways it
// decodes (allocated and caller buffers, kernel variants, processor masks);
// every way must give back the input.
//
// One case per codec and group, and per codec and corpus file, named
// <codec>_<group> and <codec>_Corpus_<file>: the 4x16 and arithmetic cases
// are the long sweeps that the emulated cross builds leave out (the
// TESSALOOM_LONG_TESTS filter of tests/CMakeLists.txt selects them by these
// names).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/codec_table.h"
#include "support/corpus.h"

namespace {

using testsupport::Bytes;
using testsupport::Codec;

struct Case {
    size_t codec;
    size_t set;        // a round-trip group, or SIZE_MAX for a corpus file
    std::string file;  // corpus file name; empty with SIZE_MAX: no corpus
};

// Test listings name the case instead of dumping the record's bytes.
void PrintTo(const Case &c, std::ostream *os) {
    const Codec &k = testsupport::codecs()[c.codec];
    *os << k.name << " " << (c.set == SIZE_MAX ? "corpus " + c.file : k.round_trips[c.set].name);
}

std::vector<Case> cases() {
    std::vector<Case> v;
    const std::vector<std::string> files = testsupport::corpus_names();
    for (size_t c = 0; c < testsupport::codecs().size(); c++) {
        for (size_t s = 0; s < testsupport::codecs()[c].round_trips.size(); s++) v.push_back({c, s, ""});
        if (files.empty()) v.push_back({c, SIZE_MAX, ""});
        for (const std::string &f : files) v.push_back({c, SIZE_MAX, f});
    }
    return v;
}

std::string case_name(const testing::TestParamInfo<Case> &info) {
    const Case &c = info.param;
    const Codec &k = testsupport::codecs()[c.codec];
    std::string n = k.name + "_";
    if (c.set != SIZE_MAX)
        n += k.round_trips[c.set].name;
    else
        n += c.file.empty() ? "Corpus" : "Corpus_" + c.file;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

class CodecRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(CodecRoundTrip, DecodesToTheInput) {
    const Case &c = GetParam();
    const Codec &k = testsupport::codecs()[c.codec];
    if (c.set != SIZE_MAX) {
        const testsupport::RoundTripSet &set = k.round_trips[c.set];
        const std::vector<Bytes> inputs = set.inputs();
        for (size_t i = 0; i < inputs.size(); i++) {
            SCOPED_TRACE(testing::Message() << "input " << i << " of " << set.name);
            for (size_t p = 0; p < set.params.size(); p++)
                if (!(testsupport::kSanitized && set.thinned_when_sanitized) || p % 3 == i % 3)
                    k.round_trip(inputs[i], set.params[p]);
        }
        return;
    }
    if (c.file.empty()) GTEST_SKIP() << "corpus not found at " << testsupport::corpus_dir();
    Bytes in = testsupport::load_corpus_file(c.file);
    ASSERT_FALSE(in.empty()) << c.file;
    if (k.corpus.cut && in.size() > k.corpus.cut) in.resize(k.corpus.cut);
    SCOPED_TRACE(c.file);
    for (int param : k.corpus.params) k.round_trip(in, param);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecRoundTrip, testing::ValuesIn(cases()), case_name);

}  // namespace
