// The early 32-way codec's kernel variants as its tests switch them: the
// scalar kernels and, where this processor has it, AVX2.
#pragma once

#include <vector>

#include "rans32/rans32_kernels.h"

namespace rans32test {

// Selects the scalar (false) or AVX2 (true) kernels for its lifetime.
class Kernels {
public:
    explicit Kernels(bool avx2) { rans32::set_avx2(avx2); }
    ~Kernels() { rans32::set_avx2(true); }
    Kernels(const Kernels &) = delete;
    Kernels &operator=(const Kernels &) = delete;
};

// The kernel variants this processor can run.
inline std::vector<bool> variants() {
    std::vector<bool> v = {false};
    if (rans32::cpu_has_avx2()) v.push_back(true);
    return v;
}

}  // namespace rans32test
