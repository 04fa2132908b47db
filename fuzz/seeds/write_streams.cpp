// Writes seeds made by the independent stream writers (harness/
// stream_writer.h) into the decode targets' corpora:
//
//   fuzz_written_seeds OUT-FOLDER
//
// OUT-FOLDER/<target>/written_<kind>_<i>, a few small streams of every kind,
// from fixed seeds (the same files on every run).  These start the fuzzers
// from tables, states and word placements that our encoders never produce.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/stream_writer.h"

namespace {

using harness::StreamRng;
using harness::WrittenStream;
namespace fs = std::filesystem;

constexpr int kPerKind = 6;
constexpr uint32_t kMaxLen = 700;

void put(const fs::path &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    fs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    StreamRng rng(20270102);

    // Container streams: every order and width, with each section.
    for (int k = 0; k < 32; k++) {
        harness::Rans16Kind kind;
        kind.order1 = k & 1, kind.wide = k & 2, kind.pack = k & 4, kind.rle = k & 8, kind.striped = k & 16;
        for (int i = 0; i < (kind.striped ? 1 : 2); i++)
            put(out / "rans16_decode", "written_" + std::to_string(k) + "_" + std::to_string(i),
                harness::write_rans16(rng, kind, kMaxLen).bytes);
    }
    // Bare kernel blocks behind the target's header: the family byte (bit 0
    // order, bit 1 32-way) and the 24-bit output length.
    for (int sel = 0; sel < 4; sel++)
        for (int i = 0; i < kPerKind; i++) {
            const WrittenStream w = harness::write_rans16_block(rng, sel & 1, sel & 2, kMaxLen);
            const uint32_t n = uint32_t(w.decoded.size());
            std::vector<uint8_t> b{uint8_t(sel), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
            b.insert(b.end(), w.bytes.begin(), w.bytes.end());
            put(out / "rans16_kernel_decode", "written_" + std::to_string(sel) + "_" + std::to_string(i), b);
        }
    for (int order = 0; order < 2; order++)
        for (int i = 0; i < kPerKind; i++) {
            const std::string name = "written_o" + std::to_string(order) + "_" + std::to_string(i);
            put(out / "rans8_decode", name, harness::write_rans8(rng, order, kMaxLen).bytes);
            put(out / "rans32_decode", name, harness::write_rans32(rng, order, kMaxLen).bytes);
            put(out / "range_decode", name, harness::write_range(rng, order, false, kMaxLen).bytes);
            put(out / "range_decode", name + "_runs", harness::write_range(rng, order, true, kMaxLen).bytes);
        }
    return 0;
}
