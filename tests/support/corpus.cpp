#include "support/corpus.h"

#include <filesystem>

#include "harness/corpus_files.h"

namespace testsupport {

namespace fs = std::filesystem;

const std::string &corpus_dir() {
    static const std::string dir = TESSALOOM_CORPUS_DIR;
    return dir;
}

std::vector<std::string> corpus_names() { return harness::corpus_names(corpus_dir()); }

std::vector<uint8_t> load_corpus_file(const std::string &name) {
    return harness::read_file((fs::path(corpus_dir()) / name).string());
}

std::vector<CorpusFile> load_corpus(const std::string &filter) {
    std::vector<CorpusFile> files;
    for (const std::string &name : corpus_names()) {
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        files.push_back({fs::path(name).filename().string(), load_corpus_file(name)});
    }
    return files;
}

}  // namespace testsupport
