#include "harness/corpus_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace harness {

namespace fs = std::filesystem;

std::vector<std::string> corpus_names(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"}) {
        const fs::path folder = fs::path(dir) / sub;
        if (!fs::is_directory(folder, ec)) continue;
        for (const auto &entry : fs::directory_iterator(folder, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.' || name.ends_with(".md") || name.ends_with(".py"))
                continue;
            names.push_back(std::string(sub) + "/" + name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace harness
