// The speed targets of the 4x16 kernels (single thread), judged on the
// files with full-resolution quality scores and on the English text.
#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

#include "report.h"

namespace compare {
namespace {

// Full-resolution qualities: the fq_*_qual* streams, except the binned ones
// (8 or 4 levels), which are a different kind of data.
bool judged_file(const std::string &name) {
    const std::string base = name.substr(name.find_last_of("/\\") + 1);
    if (base.rfind("text_en_", 0) == 0) return true;
    return base.rfind("fq_", 0) == 0 && base.find("_qual") != std::string::npos &&
           base.find("bin_") == std::string::npos;
}

struct Target {
    const char *what;  // shown
    const char *goal;  // shown
    double minimum;
    // The figure on one file, or a negative value when it cannot be measured.
    std::function<double(const FileResult &)> figure;
};

double speed(const FileResult &f, const char *row, bool decode) {
    const Measured *m = f.find(row);
    return !m ? -1 : decode ? m->dec_mbs : m->enc_mbs;
}

double speed_ratio(const FileResult &f, const char *row, const char *ref, bool decode) {
    double a = speed(f, row, decode), b = speed(f, ref, decode);
    return a < 0 || b <= 0 ? -1 : a / b;
}

std::vector<Target> targets() {
    auto s = [](const char *row, bool decode) {
        return [=](const FileResult &f) { return speed(f, row, decode); };
    };
    auto r = [](const char *row, const char *ref, bool decode) {
        return [=](const FileResult &f) { return speed_ratio(f, row, ref, decode); };
    };
    return {
        {"o0 avx2 decode", ">= 1500 MB/s", 1500, s("rans16 o0 avx2", true)},
        {"o0 avx2 decode vs zlib inflate", ">= 12x", 12, r("rans16 o0 avx2", "zlib huffman", true)},
        {"o0 avx2 encode", ">= 800 MB/s", 800, s("rans16 o0 avx2", false)},
        {"o1 avx2 decode", ">= 800 MB/s", 800, s("rans16 o1 avx2", true)},
        {"o1 avx2 encode", ">= 400 MB/s", 400, s("rans16 o1 avx2", false)},
        {"o0 x4 encode", ">= 350 MB/s", 350, s("rans16 o0 x4", false)},
        {"o0 x4 decode", ">= 500 MB/s", 500, s("rans16 o0 x4", true)},
        {"o1 x4 encode", ">= 200 MB/s", 200, s("rans16 o1 x4", false)},
        {"o1 x4 decode", ">= 250 MB/s", 250, s("rans16 o1 x4", true)},
        {"o0 avx2 decode vs o0 x4 decode", ">= 2.5x", 2.5, r("rans16 o0 avx2", "rans16 o0 x4", true)},
        {"o1 avx2 decode vs o1 x4 decode", ">= 2.5x", 2.5, r("rans16 o1 avx2", "rans16 o1 x4", true)},
    };
}

std::string short_name(const std::string &name) {
    return name.substr(name.find_last_of("/\\") + 1);
}

}  // namespace

void print_targets(std::FILE *out, const std::vector<FileResult> &files) {
    std::vector<const FileResult *> judged;
    for (const FileResult &f : files)
        if (judged_file(f.name)) judged.push_back(&f);
    if (judged.empty()) return;

    std::fprintf(out, "## Targets\n\nJudged on %zu files:", judged.size());
    for (size_t i = 0; i < judged.size(); ++i)
        std::fprintf(out, "%s %s", i ? "," : "", short_name(judged[i]->name).c_str());
    std::fprintf(out,
                 ".\n\n| target | goal | worst | on file | best | met on | result |\n"
                 "|---|---|---:|---|---:|---:|---|\n");
    for (const Target &t : targets()) {
        double worst = std::numeric_limits<double>::infinity(), best = -1;
        std::string worst_file;
        size_t measured = 0, met = 0;
        for (const FileResult *f : judged) {
            double v = t.figure(*f);
            if (v < 0) continue;
            ++measured;
            met += v >= t.minimum;
            if (v < worst) worst = v, worst_file = short_name(f->name);
            best = std::max(best, v);
        }
        if (measured == 0) {
            std::fprintf(out, "| %s | %s | - | - | - | - | not measured |\n", t.what, t.goal);
            continue;
        }
        const char *unit = t.minimum < 100 ? "x" : "";
        std::fprintf(out, "| %s | %s | %.*f%s | %s | %.*f%s | %zu of %zu | %s |\n", t.what, t.goal,
                     unit[0] ? 2 : 0, worst, unit, worst_file.c_str(), unit[0] ? 2 : 0, best, unit,
                     met, measured, met == measured ? "met" : "MISSED");
    }

    // The figures behind the targets, file by file (encode / decode MB/s).
    const char *rows[] = {"zlib huffman", "rans16 o0 x4", "rans16 o1 x4", "rans16 o0 avx2",
                          "rans16 o1 avx2"};
    std::fprintf(out, "\nEncode / decode MB/s on the judged files:\n\n| file |");
    for (const char *row : rows) std::fprintf(out, " %s |", row);
    std::fprintf(out, "\n|---|");
    for (size_t i = 0; i < std::size(rows); ++i) std::fprintf(out, "---:|");
    std::fprintf(out, "\n");
    for (const FileResult *f : judged) {
        std::fprintf(out, "| %s |", short_name(f->name).c_str());
        for (const char *row : rows) {
            const Measured *m = f->find(row);
            if (m)
                std::fprintf(out, " %.0f / %.0f |", m->enc_mbs, m->dec_mbs);
            else
                std::fprintf(out, " - |");
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
}

}  // namespace compare
