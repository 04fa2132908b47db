// Exports the 4x16 raw kernels from a shared object so that the reference
// models can call them through ctypes.  The kernels are internal: a shared
// libtessaloom exports only the container, so this shim links the static
// archive of the same objects and re-exports each kernel as shim_<name>.
#include <cstdint>

#include "rans16/kernels.h"

#define SHIM_ENCODER(name)                                                                    \
    extern "C" __attribute__((visibility("default"))) uint8_t *shim_##name(                   \
        const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {                    \
        return name(in, n, out, out_size);                                                    \
    }
#define SHIM_DECODER(name)                                                                    \
    extern "C" __attribute__((visibility("default"))) uint8_t *shim_##name(                   \
        const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {               \
        return name(in, in_size, out, out_size);                                              \
    }

SHIM_ENCODER(rans16_enc_o0_x4)
SHIM_ENCODER(rans16_enc_o1_x4)
SHIM_ENCODER(rans16_enc_o0_x32)
SHIM_ENCODER(rans16_enc_o1_x32)
SHIM_ENCODER(rans16_enc_o0_avx2)
SHIM_ENCODER(rans16_enc_o1_avx2)
SHIM_DECODER(rans16_dec_o0_x4)
SHIM_DECODER(rans16_dec_o1_x4)
SHIM_DECODER(rans16_dec_o0_x32)
SHIM_DECODER(rans16_dec_o1_x32)
SHIM_DECODER(rans16_dec_o0_sse4)
SHIM_DECODER(rans16_dec_o1_sse4)
SHIM_DECODER(rans16_dec_o0_avx2)
SHIM_DECODER(rans16_dec_o1_avx2)
