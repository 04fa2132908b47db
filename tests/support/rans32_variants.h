// The early 32-way codec's kernel variants as its tests switch them: the
// scalar kernels and, where this processor has it, AVX2.
#pragma once

#include <vector>

#include "rans32/rans32_kernels.h"
#include "tessaloom/rans16.h"

namespace rans32test {

// Selects the scalar (false) or AVX2 (true) kernels for its lifetime, by
// the processor mask the early 32-way codec shares with the 4x16 one.
class Kernels {
public:
    explicit Kernels(bool avx2) { rans16_set_cpu(avx2 ? 0xFFFF : 0); }
    ~Kernels() { rans16_set_cpu(0xFFFF); }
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
