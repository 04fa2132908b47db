// The corpus as the benchmark programs see it: the data files of orig/ and
// derived/ under TESSALOOM_CORPUS_DIR (set by bench/CMakeLists.txt), without
// the notes and scripts kept beside them (.md, .py) and hidden files.
// Header-only: every bench/*.cpp is a program of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace benchsupport {

// Names relative to the corpus folder ("orig/...", "derived/..."), sorted;
// empty when the corpus is missing.
inline std::vector<std::string> corpus_names() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"}) {
        const fs::path dir = fs::path(TESSALOOM_CORPUS_DIR) / sub;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto &e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file(ec) || name.empty() || name[0] == '.' || name.ends_with(".md") ||
                name.ends_with(".py"))
                continue;
            names.push_back(std::string(sub) + "/" + name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The path of a corpus file named as by corpus_names().
inline std::string corpus_path(const std::string &name) {
    return (std::filesystem::path(TESSALOOM_CORPUS_DIR) / name).string();
}

// The whole contents of a file; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Every corpus file with its name, sorted by name.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> load_corpus() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string &name : corpus_names()) files.push_back({name, read_file(corpus_path(name))});
    return files;
}

}  // namespace benchsupport
