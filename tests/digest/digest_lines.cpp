#include "digest/digest_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tessaloom/tessaloom.h"
#include "rans32/rans32.h"

namespace digest {

uint64_t fnv1a64(const uint8_t *p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

namespace {

// 64-bit LCG (Knuth's MMIX constants); the top bits drive every choice.
struct Lcg {
    uint64_t s;
    uint32_t next() { s = s * 6364136223846793005ull + 1442695040888963407ull; return uint32_t(s >> 33); }
};

}  // namespace

std::vector<Input> generated_inputs() {
    std::vector<Input> v;
    v.push_back({"gen/empty", {}});
    v.push_back({"gen/one", {42}});
    for (size_t n : {2u, 3u, 31u, 32u, 33u, 127u, 128u, 129u, 1000u, 4096u, 50000u, 65536u, 131072u, 300001u}) {
        Lcg g{n};
        Bytes uni(n), skew(n), runs(n), text(n), few(n);
        for (auto &b : uni) b = uint8_t(g.next());
        for (auto &b : skew) { uint32_t r = g.next(); b = uint8_t(__builtin_ctz(r | 0x80000000u) + 33); }
        for (size_t i = 0; i < n;) {
            uint8_t sym = uint8_t("ACGT#"[g.next() % 5]);
            size_t len = 1 + g.next() % 300;
            for (size_t k = 0; k < len && i < n; k++) runs[i++] = sym;
        }
        uint8_t prev = 'a';
        for (auto &b : text) { uint32_t r = g.next(); b = uint8_t((r & 7) ? 'a' + (prev * 7 + (r >> 3) % 3) % 26 : ' '); prev = b; }
        for (auto &b : few) b = uint8_t(2 + g.next() % 3);
        std::string sz = std::to_string(n);
        v.push_back({"gen/uniform_" + sz, uni});
        v.push_back({"gen/skewed_" + sz, skew});
        v.push_back({"gen/runs_" + sz, runs});
        v.push_back({"gen/markov_" + sz, text});
        v.push_back({"gen/three_symbols_" + sz, few});
    }
    return v;
}

bool read_corpus_input(const std::string &dir, const std::string &name, Input &in) {
    std::ifstream f(std::filesystem::path(dir) / name, std::ios::binary);
    if (!f) return false;
    in.name = name;
    in.bytes.assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

void add_corpus_inputs(const std::string &dir, std::vector<Input> &v) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const char *sub : {"orig", "derived"}) {
        fs::path p = fs::path(dir) / sub;
        std::error_code ec;
        if (!fs::is_directory(p, ec)) continue;
        for (auto &e : fs::directory_iterator(p)) if (e.is_regular_file()) names.push_back(std::string(sub) + "/" + e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (auto &n : names) {
        Input in;
        read_corpus_input(dir, n, in);
        v.push_back(std::move(in));
    }
}

int digest_input(const Input &input, const std::function<void(const std::string &)> &emit) {
    const int S = 1 << 8;  // stripes field unit
    const int rans16_flags[] = {0x00, 0x01, 0x04, 0x05, 0x40, 0x41, 0x44, 0x45, 0x80, 0x81, 0x84, 0x85,
                                0xC0, 0xC1, 0xC4, 0xC5, 0x20, 0x08 | 4 * S, 0x09 | 4 * S, 0x0D | 2 * S,
                                0x09 | 4 * S | FLAG_STRIPE_O1_ONLY, 0x01 | FLAG_AUTO_WIDE32, 0x89 | 2 * S,
                                0xCD | 3 * S};
    const int rans16_nosize[] = {0x10, 0x11, 0x15};
    const int range_flags[] = {0x00, 0x01, 0x40, 0x41, 0x80, 0x81, 0xC0, 0xC1, 0x20, 0x21, 0x08 | 4 * S,
                               0x09 | 4 * S, 0x49 | 2 * S, 0x48 | 4 * S, 0x89 | 3 * S, 0xC9 | 2 * S};
    const int range_nosize[] = {0x10, 0x51};
    // Processor masks: every kernel family, then the scalar kernels alone.
    const int cpus[] = {0xFFFF, 0};

    const std::string &name = input.name;
    const Bytes &in = input.bytes;
    int failures = 0;
    const uint32_t n = uint32_t(in.size());
    const uint8_t *src = in.empty() ? nullptr : in.data();
    char line[512];
    // Encodes, decodes into a buffer of exactly n bytes (what a stream
    // without a stored length needs) and reports one stream.
    auto digest = [&](const char *codec, int flags, int cpu, auto encode, auto decode_into) {
        uint32_t len = 0;
        uint8_t *s = encode(src, n, &len, flags);
        if (!s) {
            std::snprintf(line, sizeof line, "%s %08x %04x %s ENCODE-FAILED", codec, unsigned(flags),
                          unsigned(cpu), name.c_str());
            emit(line);
            failures++;
            return;
        }
        Bytes out(size_t(n) + 1);
        uint32_t dlen = n;
        bool ok = decode_into(s, len, out.data(), &dlen, flags) && dlen == n &&
                  std::equal(in.begin(), in.end(), out.begin());
        std::snprintf(line, sizeof line, "%s %08x %04x %s %u %016llx%s", codec, unsigned(flags), unsigned(cpu),
                      name.c_str(), len, (unsigned long long)fnv1a64(s, len), ok ? "" : " DECODE-MISMATCH");
        emit(line);
        if (!ok) failures++;
        std::free(s);
    };
    auto rans16_dec = [](const uint8_t *s, uint32_t len, uint8_t *o, uint32_t *ol, int) {
        return rans16_uncompress_into(s, len, o, ol);
    };
    auto range_dec = [](const uint8_t *s, uint32_t len, uint8_t *o, uint32_t *ol, int) {
        return range_uncompress_into(s, len, o, ol);
    };
    for (int cpu : cpus) {
        rans16_set_cpu(cpu);
        for (int f : rans16_flags) digest("rans16", f, cpu, rans16_compress, rans16_dec);
        for (int f : rans16_nosize) digest("rans16", f, cpu, rans16_compress, rans16_dec);
        for (int order : {0, 1})
            digest("rans32", order, cpu, rans32_compress, rans32_uncompress_into);
    }
    rans16_set_cpu(0xFFFF);
    for (int f : range_flags) digest("range", f, 0, range_compress, range_dec);
    for (int f : range_nosize) digest("range", f, 0, range_compress, range_dec);
    for (int order : {0, 1}) {
        // The 4x8 decoder allocates: it takes no capacity.
        digest("rans8", order, 0, rans8_compress,
               [](const uint8_t *s, uint32_t len, uint8_t *o, uint32_t *ol, int) -> uint8_t * {
                   uint32_t dl = 0;
                   uint8_t *d = rans8_uncompress(s, len, &dl);
                   if (d && dl <= *ol) std::copy(d, d + dl, o);
                   bool fits = d && dl <= *ol;
                   std::free(d);
                   *ol = dl;
                   return fits ? o : nullptr;
               });
    }
    return failures;
}

}  // namespace digest
