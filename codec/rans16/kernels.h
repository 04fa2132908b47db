/* The raw kernels of the 4x16 rANS codec: internal, not installed.
 *
 * The container (rans16.h) selects one of these for each block it codes;
 * the tests, benchmarks, fuzzers and the reference models' shim call them
 * directly, through the static archive (tessaloom_internal).  A shared
 * library does not export them: the *_sse4 and *_avx2 kernels fault on a
 * processor without their instruction set, and only the container checks
 * that.  They keep C linkage, so the names are the same from every caller.
 *
 * A kernel block holds the frequency table, the initial decoder states and
 * the 16-bit renormalisation words; it records neither its own length nor
 * the decoded length, which the caller must keep.
 *
 * Encoders: (data, n, out or NULL, *out_size = room in / bytes written out).
 * With out NULL the kernel allocates its working capacity with malloc() and
 * stores it in *out_size first.  A caller buffer smaller than the kernel's
 * capacity (rans16_compress_bound(n, order) - 20) fails with NULL, writing
 * nothing; the whole capacity is used as working space.
 *
 * Decoders: (block, in_size, out or NULL, exact out_size).  With out NULL the
 * output is malloc'd.  NULL means a malformed block: besides the table and
 * state checks, a block that runs out of words is refused where it does, and
 * one whose lanes do not end at the state their encoder started from (a
 * changed or cut block, or another out_size than coded) at its end.  Bytes
 * after the words are ignored.
 *
 * 32-way blocks and 4-way blocks are different formats.  All 32-way variants
 * of one order read and write identical bytes.  The *_sse4 and *_avx2 kernels
 * must only be called on a processor with that instruction set (SSE4.1 +
 * SSSE3 + POPCNT, resp. AVX2 + POPCNT). */
#ifndef TESSALOOM_CODEC_RANS16_KERNELS_H
#define TESSALOOM_CODEC_RANS16_KERNELS_H

#include <stdint.h>
#include "tessaloom/export.h"

TESSALOOM_EXTERN_C_BEGIN

/* 4 states, order 0 and order 1 (order 1 needs n >= 4). */
uint8_t *rans16_enc_o0_x4(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
uint8_t *rans16_dec_o0_x4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);
uint8_t *rans16_enc_o1_x4(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
uint8_t *rans16_dec_o1_x4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);

/* 32 states, scalar reference (order 1 needs n >= 32). */
uint8_t *rans16_enc_o0_x32(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
uint8_t *rans16_dec_o0_x32(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);
uint8_t *rans16_enc_o1_x32(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
uint8_t *rans16_dec_o1_x32(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);

/* 32 states, vector variants (same blocks as the scalar 32-way kernels). */
uint8_t *rans16_enc_o0_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
uint8_t *rans16_enc_o1_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size);
uint8_t *rans16_dec_o0_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);
uint8_t *rans16_dec_o1_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);
uint8_t *rans16_dec_o0_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);
uint8_t *rans16_dec_o1_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size);

TESSALOOM_EXTERN_C_END

#endif
