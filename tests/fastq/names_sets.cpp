#include "fastq/names_sets.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "fastq/names.h"
#include "harness/guarded.h"
#include "support/corpus.h"

namespace namestest {

using tessaloom::fastq::decode_names;
using tessaloom::fastq::encode_names;
using tessaloom::fastq::names_bound;

Joined join(const std::vector<std::string> &names) {
    Joined j;
    for (const std::string &n : names) {
        j.text.insert(j.text.end(), n.begin(), n.end());
        j.lengths.push_back(uint32_t(n.size()));
    }
    return j;
}

std::vector<std::string> read_lines(const std::string &corpus_name) {
    const Bytes raw = testsupport::load_corpus_file(corpus_name);
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\n') continue;
        names.emplace_back(raw.begin() + long(start), raw.begin() + long(i));
        start = i + 1;
    }
    return names;
}

Bytes encode(const Joined &j) {
    const size_t cap = names_bound(j.text.size(), j.lengths.size());
    harness::GuardedBuffer out(cap);
    const size_t n = encode_names(j.text.data(), j.lengths.data(), j.lengths.size(), out.data(), cap);
    return Bytes(out.data(), out.data() + n);
}

std::optional<Joined> decode(const Bytes &stream, size_t count, size_t text_size) {
    harness::GuardedBuffer in(stream);
    harness::GuardedBuffer text(text_size);
    harness::GuardedBuffer lengths(count * sizeof(uint32_t));
    auto *len = reinterpret_cast<uint32_t *>(lengths.data());
    if (!decode_names(in.data(), in.size(), count, text_size, text.data(), len)) return std::nullopt;
    Joined j;
    j.text.assign(text.data(), text.data() + text_size);
    j.lengths.assign(len, len + count);
    return j;
}

namespace {

std::string str(const char *fmt, auto... args) {
    char b[512];
    std::snprintf(b, sizeof b, fmt, args...);
    return b;
}

// Casava 1.8: a sorted run over two tiles, x growing by small steps, y by
// occasional ones, and a comment whose index read varies now and then.
std::vector<std::string> casava(size_t n) {
    std::mt19937 rng(11);
    std::vector<std::string> v;
    unsigned tile = 1101, x = 1000, y = 1000;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 40 == 0) {
            y += 1 + rng() % 30;
            x = 1000 + rng() % 50;
        } else {
            x += 18 * (1 + rng() % 4) + rng() % 2;
        }
        if (i == n / 2) tile = 1102, y = 1000;
        const char *index = rng() % 20 ? "ACGTACGT" : "ACGTNCGT";
        v.push_back(str("A00187:188:HM3HKDSXX:4:%u:%u:%u %u:N:0:%s", tile, x, y, 1 + unsigned(i % 2), index));
    }
    return v;
}

// SRA: accession, running read number, length that varies.
std::vector<std::string> sra(size_t n) {
    std::mt19937 rng(12);
    std::vector<std::string> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back(str("SRR1234567.%zu %zu length=%u", i + 1, i + 1, 90 + unsigned(rng() % 11)));
    return v;
}

// Nanopore: a random identifier, fixed run id, counters and a time stamp.
std::vector<std::string> nanopore(size_t n) {
    std::mt19937 rng(13);
    std::vector<std::string> v;
    for (size_t i = 0; i < n; ++i) {
        const unsigned a = rng(), b = rng() & 0xFFFF, c = rng() & 0xFFFF, d = rng() & 0xFFFF;
        v.push_back(str("%08x-%04x-%04x-%04x-%08x%04x runid=8f1c2a0d9e3b4c5a6f7e8d9c0b1a2f3e4d5c6b7a read=%u "
                        "ch=%u start_time=2019-08-%02uT%02u:%02u:%02uZ",
                        a, b, c, d, unsigned(rng()), unsigned(rng() & 0xFFFF), unsigned(rng() % 90000),
                        1 + unsigned(rng() % 512), 1 + unsigned(i % 28), unsigned(rng() % 24),
                        unsigned(rng() % 60), unsigned(rng() % 60)));
    }
    return v;
}

// Sorted coordinates stepping by about a thousand: whole numbers spread
// over a wide range, two-byte deltas nearly constant.
std::vector<std::string> wide_steps() {
    std::mt19937 rng(14);
    std::vector<std::string> v;
    unsigned x = 100000;
    for (int i = 0; i < 600; ++i) {
        x += 1000 + rng() % 8;
        v.push_back(str("lane1:%u", x));
    }
    return v;
}

// More tokens than positions: the tail is one literal, equal to the
// previous name's or not.
std::vector<std::string> many_tokens() {
    std::vector<std::string> v;
    for (int i = 0; i < 6; ++i) {
        std::string s;
        for (int k = 0; k < 40 + 20 * (i % 3); ++k) s += str("%d:", k);
        v.push_back(s + (i % 2 ? "tail" : "end"));
    }
    v.push_back(v.back());
    return v;
}

}  // namespace

std::vector<NameSet> generated_sets() {
    std::string all_bytes;
    for (int c = 0; c < 256; ++c)
        if (c != '\n') all_bytes += char(c);
    std::vector<std::string> mates = casava(300);
    for (size_t i = 0, n = mates.size(); i < n; ++i) mates.push_back(mates[i] + "/2");
    // Mates too long to be referred to: each second mate is coded against
    // the name before it instead.
    std::vector<std::string> long_mates;
    for (int i = 0; i < 4; ++i) long_mates.push_back(std::string(1100, 'q') + str(":%d/1", i));
    for (int i = 0; i < 4; ++i) long_mates.push_back(std::string(1100, 'q') + str(":%d/2", i));
    return {
        {"casava", casava(2000)},
        {"sra", sra(1500)},
        {"nanopore", nanopore(400)},
        {"mate 2 after mate 1", mates},
        {"long mates", long_mates},
        {"one name", {"HWI-ST1234:8:1101:1234:5678#0/1"}},
        {"only empty names", {"", "", ""}},
        {"empty among others", {"", "r1", "", "", "r2", ""}},
        {"token counts differ", {"a", "a:b", "a:b:c:d", "a", "", "a:b:c:d:e:f:g", "x:b", "a:b:c"}},
        {"leading zeros", {"r007", "r008", "r0009", "000", "0", "00", "r010", "0:0:01"}},
        {"numbers past 32 and 64 bits",
         {"n18446744073709551615", "n18446744073709551616", "n99999999999999999999999", "n4294967296",
          "n999999999", "n1000000000", "n999999998", "n999999999", "n1000000255"}},
        {"deltas at their limits",
         {"x:1", "x:256", "x:511", "x:510", "x:766", "x:767", "x:0", "x:1:2", "x:65536", "x:131071", "x:196607",
          "x:262144", "x:999999999", "x:999999999"}},
        {"wide steps", wide_steps()},
        {"non-ASCII and controls",
         {"r\xC3\xA9\x61\x64_\xC3\xBC_1", std::string("nul\0byte", 8), "tab\there", "@at@", "cr\r",
          "\r", "\xFF\xFE\x80", " lead", "trail ", all_bytes}},
        {"CR at every end", {"read1\r", "read2\r", "read3\r"}},
        {"very long names", {std::string(70000, 'A'), std::string(70000, 'A'), std::string(70001, '7')}},
        {"many tokens", many_tokens()},
        {"repeats", std::vector<std::string>(50, "same:name 1")},
    };
}

}  // namespace namestest
