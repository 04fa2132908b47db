// The data corpus (../shared/corpus by default) as the tests and the
// benchmarks both see it: the data files of orig/ and derived/, without the
// notes and scripts kept beside them (.md, .py) and hidden files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

// Names relative to `dir` ("orig/...", "derived/..."), sorted; empty when
// the corpus is missing.  Compressed .gz files are included as the binary
// data they are.
std::vector<std::string> corpus_names(const std::string &dir);

// The whole contents of a file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string &path);

}  // namespace harness
