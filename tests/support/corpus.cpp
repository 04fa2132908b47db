#include "support/corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace fs = std::filesystem;

const std::string &corpus_dir() {
    static const std::string dir = TESSALOOM_CORPUS_DIR;
    return dir;
}

std::vector<std::string> corpus_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"}) {
        fs::path folder = fs::path(corpus_dir()) / sub;
        if (!fs::is_directory(folder, ec)) continue;
        for (const auto &entry : fs::directory_iterator(folder, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.' || name.ends_with(".md") || name.ends_with(".py"))
                continue;
            names.push_back(std::string(sub) + "/" + name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> load_corpus_file(const std::string &name) {
    std::ifstream f(fs::path(corpus_dir()) / name, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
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
