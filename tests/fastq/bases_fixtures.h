// Shared fixtures of the base stream's tests: reads built from strings or
// sampled from a random genome, and round trips through the coder with the
// streams placed against guard pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace basesfix {

struct Reads {
    std::vector<uint8_t> bases;
    std::vector<uint32_t> lengths;
};

Reads from_strings(const std::vector<std::string> &reads);
// Cuts bases into reads of `len` (the last one shorter).
Reads in_reads(const std::vector<uint8_t> &bases, uint32_t len);

std::vector<uint8_t> encode(const Reads &r, int level);
// Decodes from a copy against a guard page into an output against another.
bool decode(const std::vector<uint8_t> &coded, const Reads &r, std::vector<uint8_t> *back);
// Encodes at `level`, checks the round trip and returns the stream.
std::vector<uint8_t> round_trip(const Reads &r, int level);

std::string random_acgt(size_t n, uint32_t seed);
std::string reverse_complement(const std::string &s);
// Reads of `len` at random places of a random genome, half of them from the
// other strand: what a sequencer gives at high coverage.
Reads sampled_reads(size_t genome, size_t count, size_t len, uint32_t seed);

uint64_t fnv1a(const std::vector<uint8_t> &bytes);

}  // namespace basesfix
