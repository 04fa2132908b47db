// Order-1 kernels with 4 interleaved states (layout in o1_kernel.h).
//
// The decoder picks one of three equivalent table layouts per block: 12-bit
// tables use symbol rows; 10-bit tables use symbol rows for small blocks,
// where building 1 MB of packed entries would cost more than it saves, and
// packed 32-bit entries (one load per symbol) from 100000 bytes on.
//
// A block is accepted exactly when: in_size >= 16, out_size <= 0x7FFFFFFE,
// the precision nibble is 10 or 12, the order-1 table is valid, the 16 state
// bytes follow it inside the block, and every state is >= 2^15.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
#include "rans16/o1_kernel.h"
#include "tessaloom/rans16_kernels.h"

using namespace tessaloom;

uint8_t *rans16_enc_o1_x4(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o1_encode<4>(in, n, out, out_size);
}

uint8_t *rans16_dec_o1_x4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    if (in_size < 16 || out_size > RANS16_OUT_MAX) return nullptr;
    switch (in[0] >> 4) {
    case 12:
        return o1_decode_with<4, O1SymbolRows<12>>(in, in_size, out, out_size);
    case 10:
        if (in_size < 100000) return o1_decode_with<4, O1SymbolRows<10>>(in, in_size, out, out_size);
        return o1_decode_with<4, O1PackedRows<10, 18>>(in, in_size, out, out_size);
    default:
        return nullptr;  // only 10 and 12 are ever written
    }
}
