#include "fastq/block_fixtures.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "fastq/block.h"
#include "harness/guarded.h"
#include "support/corpus.h"

namespace blocktest {

using namespace tessaloom::fastq;

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes encode(const Bytes &text, int level) {
    Bytes out(fastq_block_bound(text.size()));
    harness::GuardedBuffer in(text);
    const size_t k = encode_fastq_block(in.data(), text.size(), level, out.data(), out.size());
    out.resize(k);
    return out;
}

std::optional<Bytes> decode(const Bytes &coded, size_t raw_size) {
    harness::GuardedBuffer in(coded);
    harness::GuardedBuffer out(raw_size);
    if (!decode_fastq_block(in.data(), coded.size(), out.data(), raw_size)) return std::nullopt;
    return Bytes(out.data(), out.data() + raw_size);
}

Bytes generate(const Shape &shape) {
    std::mt19937 rng(shape.seed);
    std::string genome(20000, 'A');
    for (char &c : genome) c = "ACGT"[rng() % 4];
    std::string text;
    for (size_t i = 0; i < shape.records; ++i) {
        const bool crlf = shape.crlf || (shape.mixed_crlf && i % 3 == 1);
        const char *eol = crlf ? "\r\n" : "\n";
        const bool plus = shape.plus_name || (shape.mixed_plus && i % 2);
        const uint32_t len = shape.min_len + uint32_t(rng() % (shape.max_len - shape.min_len + 1));
        const std::string name = "SIM:1:FC01:" + std::to_string(1 + i / 40) + ":" +
                                 std::to_string(1000 + rng() % 9000) + ":" + std::to_string(rng() % 30000) +
                                 " 1:N:0:ACGT";
        std::string bases = genome.substr(rng() % (genome.size() - len), len), quals;
        for (char &b : bases) {
            const uint32_t r = rng() % 200;
            if (r == 0) b = 'N';
            else if (r == 1) b = "ACGT"[rng() % 4];
            else if (shape.lower && r < 10) b = char(b | 0x20);
            quals += char(b == 'N' ? '#' : '0' + rng() % 12 + (r % 7 ? 20 : 0));
        }
        text += "@" + name + eol + bases + eol + "+" + (plus ? name : "") + eol + quals;
        if (i + 1 < shape.records || shape.final_eol) text += eol;
    }
    return bytes_of(text);
}

Bytes corpus_fastq(const std::string &name) {
#if defined(_WIN32)
    // No gzip to run under Wine: the caller skips.
    (void)name;
    return {};
#else
    const Bytes gz = testsupport::load_corpus_file("orig/" + name);
    if (gz.empty()) return {};
    const std::string cmd = "gzip -dc '" + testsupport::corpus_dir() + "/orig/" + name + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return {};
    Bytes text;
    uint8_t buf[1 << 16];
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, p)) > 0;) text.insert(text.end(), buf, buf + k);
    if (pclose(p) != 0) return {};
    return text;
#endif
}

std::vector<std::string> corpus_fastq_names() {
    std::vector<std::string> v;
    for (const std::string &n : testsupport::corpus_names()) {
        if (n.rfind("orig/fastq_", 0) == 0 && n.size() > 3 && n.compare(n.size() - 3, 3, ".gz") == 0)
            v.push_back(n.substr(5));
    }
    return v;
}

}  // namespace blocktest
