// The corpus as the benchmark programs see it: the data files of orig/ and
// derived/ under TESSALOOM_CORPUS_DIR (set by bench/CMakeLists.txt), listed
// and read by harness/corpus_files.h, which the tests use too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/corpus_files.h"

namespace benchsupport {

// Names relative to the corpus folder ("orig/...", "derived/..."), sorted;
// empty when the corpus is missing.
inline std::vector<std::string> corpus_names() { return harness::corpus_names(TESSALOOM_CORPUS_DIR); }

// The path of a corpus file named as by corpus_names().
inline std::string corpus_path(const std::string &name) {
    return (std::filesystem::path(TESSALOOM_CORPUS_DIR) / name).string();
}

// The whole contents of a file; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string &path) { return harness::read_file(path); }

// Every corpus file with its name, sorted by name.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> load_corpus() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string &name : corpus_names()) files.push_back({name, read_file(corpus_path(name))});
    return files;
}

}  // namespace benchsupport
