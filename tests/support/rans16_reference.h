// An independent, deliberately plain model of the 4x16 kernels' blocks, for
// differential tests of every kernel variant.
//
// It shares only the frequency-table writers with the library (they are
// tested on their own against fixed examples) and codes with true divisions,
// no reciprocals, and positions visited in the exact reverse of the
// decoder's order — the one property the block layout rests on.  Speed is of
// no concern here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Block of the order-0 kernel with `lanes` states (4 or 32) for `in`.
std::vector<uint8_t> rans16_reference_o0(const std::vector<uint8_t> &in, int lanes);

// Block of the order-1 kernel with `lanes` states; in.size() >= lanes.
std::vector<uint8_t> rans16_reference_o1(const std::vector<uint8_t> &in, int lanes);

// Test data.  All deterministic in `seed`.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed);
// Bytes with a geometric-like skew: small values far more frequent.
std::vector<uint8_t> skewed_bytes(size_t n, uint32_t seed);
// Runs of random length (1..300) of a few symbols.
std::vector<uint8_t> run_bytes(size_t n, uint32_t seed);
// Mostly one symbol with rare others (frequency-1 symbols after scaling).
std::vector<uint8_t> rare_symbol_bytes(size_t n, uint32_t seed);
// Zero bytes with `percent` % random ones (order-1 tables at 12 bits).
std::vector<uint8_t> sparse_bytes(size_t n, uint32_t percent, uint32_t seed);
// Text-like bytes with strong order-1 structure (a small Markov chain).
std::vector<uint8_t> markov_bytes(size_t n, uint32_t seed);

}  // namespace testsupport
