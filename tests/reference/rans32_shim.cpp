// Exports the early 32-way codec of rans32_bench from a shared object so
// that the reference models can call it through ctypes.
#include <cstdint>

#include "rans32/rans32.h"

#define SHIM_API extern "C" __attribute__((visibility("default")))

SHIM_API uint8_t *rans32_shim_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                       int order) {
    return rans32_compress(in, in_size, out_size, order);
}

SHIM_API uint8_t *rans32_shim_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                         int order) {
    return rans32_uncompress(in, in_size, out_size, order);
}

SHIM_API uint32_t rans32_shim_compress_bound(uint32_t size, int order) {
    return rans32_compress_bound(size, order);
}
