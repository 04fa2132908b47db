// The scalar 4x16 kernels, 4-way and 32-way, both orders: the entry points
// of rans16/kernels.h.  The block layouts and the loops are in
// o0_kernel.h and o1_kernel.h; the 32-way kernels here are the reference for
// every 32-way variant (SSE4.1, AVX2), which must take exactly the same
// decisions on every block.
//
// The lane loops are meant to stay scalar: every lane's state is its own
// dependency chain, and the 4-lane renormalisation (rans_dec_renorm4) works
// on independent per-lane tests.  Left to itself, GCC's basic-block (SLP)
// vectoriser packs those states and tests into SSE registers (with it off,
// o0_decode<4> has no vector instruction, with it on 34; o1_encode_lanes<4>
// 21 against 45), which adds moves and shuffles on the chains: the 32-way
// order-0 decoder loses 5-6 % on an AMD EPYC, the other kernels gain or lose
// nothing measurable.  So this file, which holds every scalar kernel, turns
// it off (the pragma is GCC's; other compilers build the file as it is).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
#include "rans16/kernels.h"

#include "rans16/o0_kernel.h"
#include "rans16/o1_kernel.h"

using namespace tessaloom;

// ---------------------------------------------------------------- order 0
//
// The 4-way encoder counts with four interleaved tables and the pair form on
// long inputs.  The 32-way encoder counts with eight tables at every size and
// picks its renormalisation coding from the entropy estimate: below 2 bits
// per byte a word is rare and a predictable branch beats the branch-free
// store.  Both codings write the same bytes.

uint8_t *rans16_enc_o0_x4(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<4>(in, n, out, out_size, O0EncodeOptions{4, true, false});
}

uint8_t *rans16_enc_o0_x32(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<32>(in, n, out, out_size, O0EncodeOptions{8, false, true});
}

// A block is accepted exactly when: in_size >= 16, out_size <= 0x7FFFFFFE,
// the order-0 table read with a limit 8 bytes before the block's end is
// valid, the 16 state bytes follow it inside the block, every state is
// >= 2^15, no state needs a word beyond the block, and every lane ends at
// 2^15 (o0_decode).  Unchecked batches of 16 symbols: the batch loop's own
// test and bookkeeping then come once per 16 symbols, and the decoder runs
// 2.1 % fewer instructions than with batches of 8 at every block size from
// 4 KiB to 1 MiB (batches of 32 run 0.7 % more than 8).
uint8_t *rans16_dec_o0_x4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return o0_decode<4, 16>(in, in_size, out, out_size, 8);
}

// A block is accepted exactly when: in_size >= 16, out_size <= 0x7FFFFFFE,
// the order-0 table read with the block's end as limit is valid
// (freq_read_o0), the 128 state bytes follow it inside the block, every
// state is >= 2^15, no state needs a word beyond the block, and every lane
// ends at 2^15.  Every 32-way order-0 decoder variant takes exactly these
// decisions.
uint8_t *rans16_dec_o0_x32(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return o0_decode<32, 32>(in, in_size, out, out_size, 0);
}

// ---------------------------------------------------------------- order 1
//
// A block is accepted exactly when: in_size >= 4N (16 for 4-way, 128 for
// 32-way), out_size <= 0x7FFFFFFE, the precision nibble is 10 or 12, the
// order-1 table is valid (freq_read_o1, compressed form included), the 4N
// state bytes follow it (or its K compressed bytes) inside the block, every
// state is >= 2^15, no state needs a word beyond the block, and every lane
// ends at 2^15.  Acceptance never depends on the table layout the
// decoder picks: 12-bit tables decode through symbol rows; 10-bit tables
// through packed 32-bit entries (one load per symbol), except that the 4-way
// decoder keeps symbol rows below 100000 bytes, where building 1 MB of packed
// entries would cost more than it saves.

uint8_t *rans16_enc_o1_x4(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o1_encode<4>(in, n, out, out_size);
}

uint8_t *rans16_enc_o1_x32(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o1_encode<32>(in, n, out, out_size);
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
