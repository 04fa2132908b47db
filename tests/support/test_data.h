// Generated test inputs by structure, shared by the codec tests.  All are
// deterministic in `seed` (std::mt19937), so a failing case can be rerun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Uniform bytes below `alphabet` (1..256).
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, int alphabet = 256);
// Bytes with a geometric skew (success probability p): small values far
// more frequent, the more so the larger p.
std::vector<uint8_t> skewed_bytes(size_t n, uint32_t seed, double p = 0.25);
// Runs of random length (1..300) of a few symbols.
std::vector<uint8_t> run_bytes(size_t n, uint32_t seed);
// Runs of random length (1..max_run) of any byte value.
std::vector<uint8_t> byte_run_bytes(size_t n, uint32_t seed, uint32_t max_run);
// Every byte value once, then `count` times `dominant`: 255 symbols of
// frequency 1 beside one that takes nearly all the scale.
std::vector<uint8_t> dominant_bytes(uint8_t dominant, size_t count);
// Mostly one symbol with rare others (frequency-1 symbols after scaling).
std::vector<uint8_t> rare_symbol_bytes(size_t n, uint32_t seed);
// Zero bytes with `percent` % random ones (order-1 tables at 12 bits).
std::vector<uint8_t> sparse_bytes(size_t n, uint32_t percent, uint32_t seed);
// Text-like bytes with strong order-1 structure (a small Markov chain).
std::vector<uint8_t> markov_bytes(size_t n, uint32_t seed);

}  // namespace testsupport
