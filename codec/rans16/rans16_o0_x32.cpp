// Order-0 kernels with 32 interleaved states (layout in o0_kernel.h): the
// reference for every 32-way order-0 variant.
//
// The encoder counts with eight interleaved tables at every size and picks
// its renormalisation coding from the entropy estimate: below 2 bits per
// byte a word is rare and a predictable branch beats the branch-free store.
// Both codings write the same bytes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
#include "rans16/o0_kernel.h"
#include "tessaloom/rans16_kernels.h"

using namespace tessaloom;

uint8_t *rans16_enc_o0_x32(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<32>(in, n, out, out_size, O0EncodeOptions{8, false, true});
}

// A block is accepted exactly when: in_size >= 16, out_size <= 0x7FFFFFFE,
// the order-0 table read with the block's end as limit is valid
// (freq_read_o0), the 128 state bytes follow it inside the block, and every
// state is >= 2^15.  Every 32-way order-0 decoder variant takes exactly these
// decisions; what it outputs for an accepted block that runs out of words is
// not fixed.
uint8_t *rans16_dec_o0_x32(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return o0_decode<32, 32>(in, in_size, out, out_size, 0);
}
