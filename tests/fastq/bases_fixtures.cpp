// Shared fixtures of the base stream's tests (bases_fixtures.h).
#include "fastq/bases_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fastq/bases.h"
#include "fastq/bases_format.h"
#include "harness/guarded.h"

using namespace tessaloom::fastq;

namespace basesfix {

Reads from_strings(const std::vector<std::string> &reads) {
    Reads r;
    for (const std::string &s : reads) {
        r.bases.insert(r.bases.end(), s.begin(), s.end());
        r.lengths.push_back(uint32_t(s.size()));
    }
    return r;
}

Reads in_reads(const std::vector<uint8_t> &bases, uint32_t len) {
    Reads r{bases, {}};
    for (size_t i = 0; i < bases.size(); i += len)
        r.lengths.push_back(uint32_t(std::min<size_t>(len, bases.size() - i)));
    return r;
}

std::vector<uint8_t> encode(const Reads &r, int level) {
    std::vector<uint8_t> out(bases_bound(r.bases.size(), r.lengths.size()));
    const size_t n = encode_bases(r.bases.data(), r.bases.size(), r.lengths.data(), r.lengths.size(), level,
                                  out.data(), out.size());
    out.resize(n);
    return out;
}

bool decode(const std::vector<uint8_t> &coded, const Reads &r, std::vector<uint8_t> *back) {
    harness::GuardedBuffer in(coded);
    harness::GuardedBuffer out(r.bases.size());
    const bool ok = decode_bases(in.data(), in.size(), r.lengths.data(), r.lengths.size(), r.bases.size(),
                                 out.data());
    if (back) back->assign(out.data(), out.data() + out.size());
    return ok;
}

std::vector<uint8_t> round_trip(const Reads &r, int level) {
    std::vector<uint8_t> coded = encode(r, level);
    EXPECT_GE(coded.size(), BASES_HEADER);
    std::vector<uint8_t> back;
    EXPECT_TRUE(decode(coded, r, &back));
    EXPECT_TRUE(back == r.bases);
    return coded;
}

std::string random_acgt(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, 'A');
    for (char &c : s) c = "ACGT"[rng() & 3];
    return s;
}

std::string reverse_complement(const std::string &s) {
    std::string r(s.rbegin(), s.rend());
    for (char &c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
    return r;
}

Reads sampled_reads(size_t genome, size_t count, size_t len, uint32_t seed) {
    const std::string g = random_acgt(genome, seed);
    std::mt19937 rng(seed + 1);
    std::vector<std::string> reads;
    for (size_t i = 0; i < count; i++) {
        std::string s = g.substr(rng() % (genome - len), len);
        reads.push_back(rng() & 1 ? reverse_complement(s) : s);
    }
    return from_strings(reads);
}

uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace basesfix
