// Order-0 kernels with 4 interleaved states (layout in o0_kernel.h).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
#include "rans16/o0_kernel.h"
#include "tessaloom/rans16_kernels.h"

using namespace tessaloom;

uint8_t *rans16_enc_o0_x4(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<4>(in, n, out, out_size, O0EncodeOptions{4, true, false});
}

// The table's read limit lies 8 bytes before the end of the block.
uint8_t *rans16_dec_o0_x4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return o0_decode<4, 8>(in, in_size, out, out_size, 8);
}
