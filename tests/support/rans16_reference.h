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

}  // namespace testsupport
