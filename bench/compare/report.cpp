#include "report.h"

namespace compare {

const Measured *FileResult::find(const std::string &row) const {
    for (const RowResult &r : rows)
        if (r.name == row && r.m.ok) return &r.m;
    return nullptr;
}

namespace {

// "12.3x", or "-" when the reference is missing.
std::string times(double value, const Measured *ref, double Measured::*field) {
    if (!ref || ref->*field <= 0) return "-";
    char buf[32];
    double x = value / (ref->*field);
    std::snprintf(buf, sizeof buf, x < 0.1 ? "%.3fx" : "%.2fx", x);
    return buf;
}

}  // namespace

void print_file(std::FILE *out, const FileResult &f) {
    std::fprintf(out, "### %s (%zu bytes, %zu block%s)\n\n", f.name.c_str(), f.bytes, f.blocks,
                 f.blocks == 1 ? "" : "s");
    std::fprintf(out,
                 "| codec | ratio | enc MB/s | dec MB/s | ratio vs zlib | enc vs memcpy | "
                 "dec vs memcpy | enc vs zlib | dec vs zlib |\n"
                 "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    const Measured *mem = f.find("memcpy");
    const Measured *zl = f.find("zlib huffman");
    for (const RowResult &r : f.rows) {
        if (!r.m.ok) {
            std::fprintf(out, "| %s | FAILED: %s | | | | | | | |\n", r.name.c_str(),
                         r.m.failure.c_str());
            continue;
        }
        const Measured &m = r.m;
        std::fprintf(out, "| %s | %.3f | %.0f | %.0f | %s | %s | %s | %s | %s |\n", r.name.c_str(),
                     m.ratio, m.enc_mbs, m.dec_mbs, times(m.ratio, zl, &Measured::ratio).c_str(),
                     times(m.enc_mbs, mem, &Measured::enc_mbs).c_str(),
                     times(m.dec_mbs, mem, &Measured::dec_mbs).c_str(),
                     times(m.enc_mbs, zl, &Measured::enc_mbs).c_str(),
                     times(m.dec_mbs, zl, &Measured::dec_mbs).c_str());
    }
    std::fprintf(out, "\n");
}

}  // namespace compare
