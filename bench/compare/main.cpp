// tessaloom_compare: every registered codec row, timed in one run on the same
// blocks of each input file.
//
//   tessaloom_compare [-p passes] [-b block-bytes] [-c row-filter] [-f file-filter] [file...]
//
// Without file arguments it reads the corpus folder (orig/ and derived/) when
// present, else 4 MiB of the generated quality scores that are the main
// job's default input.  -c keeps the rows whose name or family contains the
// text, or any of several texts separated by commas (memcpy, zlib and the
// peers always run: every figure is also given relative to them); -f keeps
// the files whose name contains the text; -b cuts the inputs into blocks of
// that many bytes instead of 1062928.  Each figure is the median of `passes`
// passes (default and minimum 7), the rows interleaved within each pass.
// The process is pinned to the processor it starts on, where the system
// allows it, so that every row runs on the same core.  Output is Markdown on
// standard output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/rans16_bench/quality_sample.h"
#include "../support/pin.h"
#include "../support/row_filter.h"
#include "codec_entry.h"
#include "measure.h"
#include "report.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name;
    std::vector<uint8_t> data;
};

bool read_file(const fs::path &p, std::vector<uint8_t> &data) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    data.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// The corpus' data files, sorted by name relative to the folder.
std::vector<std::string> corpus_files(const fs::path &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const char *sub : {"orig", "derived"}) {
        for (const auto &e : fs::directory_iterator(dir / sub, ec)) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file(ec) || name[0] == '.' || name.ends_with(".md") ||
                name.ends_with(".py"))
                continue;
            names.push_back(std::string(sub) + "/" + name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// memcpy, zlib and the peers first (the references), then the codecs in the order they
// registered.
std::vector<const compare::CodecEntry *> ordered_rows() {
    std::vector<const compare::CodecEntry *> rows;
    for (const auto &e : compare::registry()) rows.push_back(&e);
    auto rank = [](const compare::CodecEntry *e) {
        return e->family == "baseline" ? 0 : e->family == "zlib" ? 1 : e->family == "peers" ? 2 : 3;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](auto *a, auto *b) { return rank(a) < rank(b); });
    return rows;
}

int usage() {
    std::fprintf(stderr, "usage: tessaloom_compare [-p passes] [-b block-bytes] [-c row-filter] "
                         "[-f file-filter] [file...]\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int passes = 7;
    size_t block_bytes = compare::BLOCK_BYTES;
    std::string row_filter, file_filter;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-p" || a == "-b" || a == "-c" || a == "-f") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "-p") passes = std::max(7, std::atoi(v.c_str()));
            if (a == "-b") block_bytes = size_t(std::max(1ll, std::atoll(v.c_str())));
            if (a == "-c") row_filter = v;
            if (a == "-f") file_filter = v;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            paths.push_back(a);
        }
    }

    std::vector<Input> inputs;
    std::string source;
    if (!paths.empty()) {
        source = "files given on the command line";
        for (const std::string &p : paths) {
            Input in{p, {}};
            if (!read_file(p, in.data)) {
                std::perror(p.c_str());
                return 1;
            }
            inputs.push_back(std::move(in));
        }
    } else if (const fs::path corpus = TESSALOOM_CORPUS_DIR; !corpus_files(corpus).empty()) {
        source = "the corpus (" + corpus.lexically_normal().string() + ")";
        for (const std::string &name : corpus_files(corpus)) {
            Input in{name, {}};
            if (read_file(corpus / name, in.data)) inputs.push_back(std::move(in));
        }
    } else {
        source = "generated quality scores (no corpus found)";
        inputs.push_back({"quality_sample (generated, 4 MiB)", quality_sample::generate(4u << 20)});
    }
    if (!file_filter.empty())
        std::erase_if(inputs, [&](const Input &in) {
            return in.name.find(file_filter) == std::string::npos;
        });

    std::vector<const compare::CodecEntry *> rows;
    for (const compare::CodecEntry *e : ordered_rows()) {
        bool reference = e->name == "memcpy" || e->name == "zlib huffman" || e->family == "peers";
        if ((reference || benchsupport::row_wanted(row_filter, e->name, e->family)) &&
            e->available())
            rows.push_back(e);
    }

    const char *pinning = benchsupport::pin_to_one_core();
    std::printf("Inputs: %s; blocks of %zu bytes; median of %d passes; single thread, %s.\n\n",
                source.c_str(), block_bytes, passes, pinning);
    std::printf("Rows on this processor:");
    for (size_t i = 0; i < rows.size(); ++i)
        std::printf("%s %s", i ? "," : "", rows[i]->name.c_str());
    std::printf(".\n\n");

    std::vector<compare::FileResult> results;
    for (const Input &in : inputs) {
        compare::FileResult f;
        f.name = in.name;
        f.bytes = in.data.size();
        const std::vector<compare::Block> blocks = compare::cut_blocks(in.data, block_bytes);
        f.blocks = blocks.size();
        const std::vector<compare::Measured> ms = compare::measure(rows, blocks, passes, 2u << 20);
        for (size_t r = 0; r < rows.size(); ++r)
            f.rows.push_back({rows[r]->name, rows[r]->family, ms[r]});
        compare::print_file(stdout, f);
        std::fflush(stdout);
        results.push_back(std::move(f));
    }
    compare::print_totals(stdout, results);
    compare::print_targets(stdout, results);
    return 0;
}
