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

// A block is accepted exactly when: in_size >= 16, out_size <= 0x7FFFFFFE,
// the order-0 table read with a limit 8 bytes before the block's end is
// valid, the 16 state bytes follow it inside the block, and every state is
// >= 2^15.  A block that runs out of words decodes to wrong bytes.
uint8_t *rans16_dec_o0_x4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return o0_decode<4, 8>(in, in_size, out, out_size, 8);
}
