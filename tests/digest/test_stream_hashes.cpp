// Streams are the same bytes on every architecture: the length and hash of
// every stream the encoders write (every codec, a spread of flag sets, both
// processor masks) for a fixed set of inputs, against tests/data/
// stream_hashes.txt, recorded on x86-64.  Each stream is also decoded back
// (a line that did not reads DECODE-MISMATCH and so differs from the table).
// Generated inputs come from portable integer arithmetic; the corpus rows
// need the corpus folder and skip without it.  On big-endian targets this
// checks every little-endian field and every big-endian varint.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "digest/digest_lines.h"
#include "support/corpus.h"

namespace {

// A line as (codec flags input) -> (length hash ...): the processor mask
// is left out of the key, since no mask may change a stream; the table holds
// one row per key (the 4x16 and 32-way codecs' rows of mask ffff), which the
// lines of every mask must equal.
using Rows = std::map<std::string, std::string>;

void add_row(Rows &rows, const std::string &line, std::vector<std::string> *dupes) {
    std::istringstream words(line);
    std::string codec, flags, cpu, name, rest;
    words >> codec >> flags >> cpu >> name;
    std::getline(words, rest);
    const auto [at, fresh] = rows.emplace(codec + " " + flags + " " + name, rest);
    if (!fresh && at->second != rest && dupes) dupes->push_back(line);
}

// The table's rows by input name ('#' lines are comments).
const std::map<std::string, Rows> &table() {
    static const std::map<std::string, Rows> inputs = [] {
        std::map<std::string, Rows> m;
        std::ifstream f(TESSALOOM_STREAM_HASHES);
        for (std::string line; std::getline(f, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string codec, flags, cpu, name;
            words >> codec >> flags >> cpu >> name;
            add_row(m[name], line, nullptr);
        }
        return m;
    }();
    return inputs;
}

// Codes the input every way and checks each line against the table's row of
// its key: the same keys, and every mask's line equal to the row.  Reports
// the differing streams one by one.
void expect_table_rows(const digest::Input &in, const Rows &want) {
    Rows got;
    std::vector<std::string> differing;  // a mask's line unlike another mask's
    digest::digest_input(in, [&](const std::string &line) { add_row(got, line, &differing); });
    for (const std::string &line : differing) ADD_FAILURE() << "the processor mask changed a stream: " << line;
    for (const auto &[key, value] : want) {
        const auto at = got.find(key);
        if (at == got.end()) ADD_FAILURE() << key << ": no such stream written";
        else EXPECT_EQ(at->second, value) << key;
    }
    for (const auto &[key, value] : got)
        if (!want.count(key)) ADD_FAILURE() << key << ":" << value << " is not in the table";
}

bool starts_with(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// One case per shape of generated input (each size the table has).
class StreamHashes : public ::testing::TestWithParam<const char *> {};

TEST_P(StreamHashes, GeneratedInputsMatchTheTable) {
    ASSERT_FALSE(table().empty()) << "cannot read " << TESSALOOM_STREAM_HASHES;
    int checked = 0;
    for (const digest::Input &in : digest::generated_inputs()) {
        if (!starts_with(in.name, GetParam())) continue;
        const auto row = table().find(in.name);
        if (row == table().end()) continue;  // sizes left out of the table
        expect_table_rows(in, row->second);
        checked++;
    }
    EXPECT_GT(checked, 0) << "no table rows for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Shapes, StreamHashes,
                         ::testing::Values("gen/empty", "gen/one", "gen/uniform_", "gen/skewed_", "gen/runs_",
                                           "gen/markov_", "gen/three_symbols_"),
                         [](const auto &info) { return std::string(info.param + 4); });

TEST(StreamHashesCorpus, SamplesMatchTheTable) {
    int checked = 0;
    for (const auto &[name, rows] : table()) {
        if (starts_with(name, "gen/")) continue;
        digest::Input in;
        if (!digest::read_corpus_input(testsupport::corpus_dir(), name, in)) {
            GTEST_SKIP() << "corpus file " << name << " is missing";
        }
        expect_table_rows(in, rows);
        checked++;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
