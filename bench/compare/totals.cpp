// The whole run at a glance: every row's ratio and speeds summed over all
// files and over the full-resolution quality files, and the speed ratios of
// the 4x16 kernels to the peers that users would pick instead.
#include <cstring>
#include <map>

#include "report.h"

namespace compare {
namespace {

// Full-resolution quality scores: the fq_*_qual* streams, except the binned
// ones (8 or 4 levels).
bool quality_file(const std::string &name) {
    const std::string base = name.substr(name.find_last_of("/\\") + 1);
    return base.rfind("fq_", 0) == 0 && base.find("_qual") != std::string::npos &&
           base.find("bin_") == std::string::npos;
}

// One row summed over some files: bytes in and out, and seconds per
// direction (each file's bytes at its median speed), so the speeds are
// those of coding all those files one after the other.
struct Total {
    double in = 0, out = 0, enc_s = 0, dec_s = 0;
    double ratio() const { return out > 0 ? in / out : 0; }
    double enc() const { return enc_s > 0 ? in / enc_s / 1e6 : 0; }
    double dec() const { return dec_s > 0 ? in / dec_s / 1e6 : 0; }
};

using Totals = std::map<std::string, Total>;

// Rows missing or failed on any of the files are left out, so every total
// covers the same files.
Totals sum(const std::vector<FileResult> &files, bool (*keep)(const std::string &)) {
    Totals t;
    std::map<std::string, size_t> seen;
    size_t kept = 0;
    for (const FileResult &f : files) {
        if (!keep(f.name)) continue;
        ++kept;
        for (const RowResult &r : f.rows) {
            if (!r.m.ok) continue;
            Total &x = t[r.name];
            x.in += double(r.m.in_bytes);
            x.out += double(r.m.out_bytes);
            x.enc_s += double(r.m.in_bytes) / (r.m.enc_mbs * 1e6);
            x.dec_s += double(r.m.in_bytes) / (r.m.dec_mbs * 1e6);
            ++seen[r.name];
        }
    }
    std::erase_if(t, [&](const auto &kv) { return seen[kv.first] != kept; });
    return t;
}

bool any_file(const std::string &) { return true; }

void print_table(std::FILE *out, const char *title, const Totals &t, const std::vector<std::string> &order) {
    std::fprintf(out, "### %s\n\n| row | ratio | enc MB/s | dec MB/s |\n|---|---:|---:|---:|\n",
                 title);
    for (const std::string &name : order) {
        auto it = t.find(name);
        if (it == t.end()) continue;
        std::fprintf(out, "| %s | %.3f | %.0f | %.0f |\n", name.c_str(),
                     it->second.in / it->second.out, it->second.enc(), it->second.dec());
    }
    std::fprintf(out, "\n");
}

struct PeerTarget {
    const char *what;
    const char *row;     // container row
    const char *kernel;  // the same coding as a kernel row ("" for none)
    const char *ref;
    bool decode;
    bool quality;  // judged on the quality files (else on every file)
    double minimum;
};

}  // namespace

void print_totals(std::FILE *out, const std::vector<FileResult> &files) {
    if (files.empty()) return;
    std::vector<std::string> order;
    for (const RowResult &r : files.front().rows) order.push_back(r.name);
    const Totals all = sum(files, any_file);
    const Totals qual = sum(files, quality_file);
    std::fprintf(out, "## Totals\n\n");
    print_table(out, "All files", all, order);
    if (!qual.empty()) print_table(out, "Full-resolution quality files", qual, order);

    // The container rows (what a caller gets, the stored form included, as
    // the peers have it); the kernel rows' ratios follow in brackets.
    const PeerTarget targets[] = {
        {"0x04 decode vs Huff0 4x", "rans16 0x04", "rans16 o0 avx2", "huff0 4x", true, false, 1.25},
        {"0x04 decode vs Huff0 4x, quality", "rans16 0x04", "rans16 o0 avx2", "huff0 4x", true, true, 1.25},
        {"0x04 encode vs Huff0 4x", "rans16 0x04", "rans16 o0 avx2", "huff0 4x", false, false, 1.3},
        {"0x04 encode vs Huff0 4x, quality", "rans16 0x04", "rans16 o0 avx2", "huff0 4x", false, true, 1.3},
        {"0x05 decode vs Huff0 4x", "rans16 0x05", "rans16 o1 avx2", "huff0 4x", true, false, 0.8},
        {"0x05 decode vs Huff0 4x, quality", "rans16 0x05", "rans16 o1 avx2", "huff0 4x", true, true, 1.0},
        {"0x05 encode vs Huff0 4x", "rans16 0x05", "rans16 o1 avx2", "huff0 4x", false, false, 0.8},
        {"0x05 encode vs Huff0 4x, quality", "rans16 0x05", "rans16 o1 avx2", "huff0 4x", false, true, 0.8},
        {"0x00 decode vs FSE", "rans16 0x00", "rans16 o0 x4", "fse", true, false, 1.3},
        {"0x01 decode vs FSE", "rans16 0x01", "rans16 o1 x4", "fse", true, false, 0.8},
        {"0xC5 encode vs 0x05, quality", "rans16 0xC5", "", "rans16 0x05", false, true, 0.7},
        {"0xC5 decode vs 0x05, quality", "rans16 0xC5", "", "rans16 0x05", true, true, 0.7},
    };
    std::fprintf(out, "### Speed ratios (totals above)\n\n| ratio | goal | container | kernel | "
                      "result |\n|---|---:|---:|---:|---|\n");
    auto ratio = [](const Totals &t, const char *row, const char *ref, bool decode) {
        auto a = t.find(row), b = t.find(ref);
        if (a == t.end() || b == t.end()) return -1.0;
        return decode ? a->second.dec() / b->second.dec() : a->second.enc() / b->second.enc();
    };
    for (const PeerTarget &p : targets) {
        const Totals &t = p.quality ? qual : all;
        const double x = ratio(t, p.row, p.ref, p.decode);
        if (x < 0) continue;
        const double k = p.kernel[0] ? ratio(t, p.kernel, p.ref, p.decode) : -1;
        char kbuf[32] = "-";
        if (k >= 0) std::snprintf(kbuf, sizeof kbuf, "%.2fx", k);
        std::fprintf(out, "| %s | >= %.2fx | %.2fx | %s | %s |\n", p.what, p.minimum, x, kbuf,
                     x >= p.minimum ? "met" : "missed");
    }
    std::fprintf(out, "\n");
}

}  // namespace compare
