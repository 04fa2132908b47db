// Access to the optional folder of real data files (orig/ and derived/).
// Tests that need it skip themselves when it is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct CorpusFile {
    std::string name;           // file name without folder
    std::vector<uint8_t> data;  // whole contents
};

// Folder of the corpus, as configured at build time.
const std::string &corpus_dir();

// Names (relative to corpus_dir(), e.g. "orig/text_en_alice29.txt") of every
// data file, sorted; empty when the corpus is missing.  Compressed .gz files
// are included as the binary data they are.
std::vector<std::string> corpus_names();

// Loads every data file (or those whose name contains `filter`).
std::vector<CorpusFile> load_corpus(const std::string &filter = "");

// Loads one file by name relative to corpus_dir(); empty when missing.
std::vector<uint8_t> load_corpus_file(const std::string &name);

}  // namespace testsupport

// Skips the current test when no corpus file is available.
#define SKIP_WITHOUT_CORPUS()                                                  \
    do {                                                                       \
        if (::testsupport::corpus_names().empty())                             \
            GTEST_SKIP() << "corpus not found at " << ::testsupport::corpus_dir(); \
    } while (0)
