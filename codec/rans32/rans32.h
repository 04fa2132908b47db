/* The early 32-way rANS codec of rans32_bench: static model, 32 interleaved
 * 32-bit states ("lanes") renormalised 16 bits at a time, laid out as four
 * groups of eight for 256-bit vector registers.  Order 0 codes with 12-bit
 * probabilities, order 1 with 9-bit probabilities per preceding byte.
 *
 * A stream is
 *     raw length n (u32) | frequency table | 32 lane states (u32 each) |
 *     16-bit renormalisation words
 * little-endian throughout.  It records neither its order nor its length:
 * the caller keeps both and passes the same order to the decoder.
 *
 * Ownership: with `out` given the call writes there; with `out` NULL it
 * allocates the output with malloc() and the caller releases it with free().
 * On failure NULL is returned and an output the call allocated is released.
 * Nothing is printed.  Each call picks scalar or AVX2 kernels from the
 * processor and the library's processor-family mask (rans16_set_cpu; its
 * CPU_ENC_AVX2 and CPU_DEC_AVX2 bits count here too), and every choice
 * writes and reads the same streams.  Calls may run concurrently on
 * different buffers, also with rans16_set_cpu. */
#ifndef TESSALOOM_RANS32_H
#define TESSALOOM_RANS32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Worst-case stream length for `size` input bytes: floor(1.05 * size + 128)
 * (one fused multiply-add in double precision) + 1031 for order 0, + 198407
 * for any other order.  Returns 0 when the bound does not fit in 32 bits;
 * such inputs are refused by the encoders. */
uint32_t rans32_compress_bound(uint32_t size, int order);

/* Encodes in_size bytes with order 1 when order is non-zero, else order 0.
 * With out given, *out_size is its capacity, which must be at least
 * rans32_compress_bound(in_size, order): a smaller capacity fails with NULL
 * and leaves *out_size unchanged.  With out NULL a buffer of the bound is
 * allocated (and *out_size set to the bound first).  On success *out_size is
 * the stream length and the result is the output buffer.  An empty input
 * (in may then be NULL) gives a stream that decodes to zero bytes. */
uint8_t *rans32_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                              uint32_t *out_size, int order);

/* rans32_compress_into() with out NULL. */
uint8_t *rans32_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size, int order);

/* Decodes a stream of in_size bytes (bytes after the stream are ignored)
 * with the order it was written with.  With out given, *out_size is its
 * capacity and must hold the raw length; with out NULL the raw length is
 * allocated.  On success *out_size is the raw length.  Returns NULL for a
 * stream that cannot be decoded inside in[0 .. in_size-1]: a table past the
 * input or with a total above the scale (4096, order 1: 512 per context), a
 * run past 255, lane states past the input, too few words (refused where
 * they run out), or lanes that do not end at the state the encoder started
 * them from (a changed or cut stream; a table entry that names another
 * byte value with its frequency kept moves no state and is not detected:
 * it decodes to other bytes as a success).  In order 1, a context whose
 * row gives all its slots to its own byte never moves a lane's state, so a
 * damaged state there shows only at the end of the lane's segment, after
 * writing it; rans32_uncompress_max() bounds that work.  A refused
 * decode into a caller's buffer may have written part of it. */
uint8_t *rans32_uncompress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size, int order);

/* rans32_uncompress_into() with out NULL. */
uint8_t *rans32_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size, int order);

/* The raw length a stream records in its first four bytes (what
 * rans32_uncompress() would allocate), read without decoding; -1 when in is
 * NULL or in_size < 4.  The stream may still be refused. */
int64_t rans32_decoded_size(const uint8_t *in, uint32_t in_size);

/* rans32_uncompress() for a stream whose raw length is at most max_size: a
 * longer (or unreadable) one gives NULL before anything is allocated. */
uint8_t *rans32_uncompress_max(const uint8_t *in, uint32_t in_size, uint32_t *out_size, int order,
                               uint32_t max_size);

/* The order coders behind the calls above, with their conventions. */
uint8_t *rans32_compress_o0(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t *out_size);
uint8_t *rans32_compress_o1(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t *out_size);
uint8_t *rans32_uncompress_o0(const uint8_t *in, uint32_t in_size, uint8_t *out,
                              uint32_t *out_size);
uint8_t *rans32_uncompress_o1(const uint8_t *in, uint32_t in_size, uint8_t *out,
                              uint32_t *out_size);

#ifdef __cplusplus
}
#endif

#endif
