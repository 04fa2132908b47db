// Order-1 kernels with 32 interleaved states (layout in o1_kernel.h): the
// reference for every 32-way order-1 variant.
//
// 12-bit tables decode through symbol rows, 10-bit tables through packed
// 32-bit entries.  A block is accepted exactly when: in_size >= 128,
// out_size <= 0x7FFFFFFE, the precision nibble is 10 or 12, the order-1 table
// is valid (freq_read_o1, compressed form included), the 128 state bytes
// follow it (or its K compressed bytes) inside the block, and every state is
// >= 2^15.  Acceptance never depends on the layout, so every 32-way order-1
// variant takes exactly these decisions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
#include "rans16/o1_kernel.h"
#include "tessaloom/rans16_kernels.h"

using namespace tessaloom;

uint8_t *rans16_enc_o1_x32(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o1_encode<32>(in, n, out, out_size);
}

uint8_t *rans16_dec_o1_x32(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    if (in_size < 128 || out_size > RANS16_OUT_MAX) return nullptr;
    switch (in[0] >> 4) {
    case 12:
        return o1_decode_with<32, O1SymbolRows<12>>(in, in_size, out, out_size);
    case 10:
        return o1_decode_with<32, O1PackedRows<10, 18>>(in, in_size, out, out_size);
    default:
        return nullptr;  // only 10 and 12 are ever written
    }
}
