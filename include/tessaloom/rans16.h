/* 4x16 rANS codec: container entry points, size bound, processor mask.
 *
 * A stream is self-describing: one flags byte (the low byte of the flags
 * argument, with bits the encoder did not use cleared), the decoded length
 * unless FLAG_NOSIZE, the packing and run-length sections when used, then the
 * payload coded by a static rANS kernel (4 or 32 interleaved states, order 0
 * or 1) or stored as it is.  Flag bits are in tessaloom/flags.h; bits 8..15 of
 * the flags word are the stripe count (0 means 4).
 *
 * Ownership: functions taking an `out` buffer write into it; with `out` null
 * they allocate the output with malloc() and the caller releases it with
 * free().  Temporaries are always released.  On failure NULL is returned, an
 * output the call allocated is released, and nothing is printed.
 *
 * Thread safety: calls on different buffers may run concurrently.  The only
 * shared state is the processor-family mask set by rans16_set_cpu(). */
#ifndef TESSALOOM_RANS16_H
#define TESSALOOM_RANS16_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

/* Processor-family mask bits (rans16_set_cpu).  The mask starts at 0xFFFF
 * (every family allowed); 0 restricts the codec to its scalar kernels. */
enum {
    CPU_ENC_AVX2 = 0x0002, /* AVX2 encoder kernels */
    CPU_DEC_SSE4 = 0x0100, /* SSE4.1 decoder kernels */
    CPU_DEC_AVX2 = 0x0200  /* AVX2 decoder kernels */
};

/* Worst-case stream length for `size` input bytes under `flags`.  Give at
 * least this much room to rans16_compress_into(). */
TESSALOOM_API uint32_t rans16_compress_bound(uint32_t size, int flags);

/* Encodes in_size bytes into out, whose capacity is *out_size (at least
 * rans16_compress_bound(in_size, flags)).  With out NULL a buffer of exactly
 * the bound is allocated and *out_size receives the bound first.  Returns the
 * output with *out_size set to the stream length, or NULL. */
TESSALOOM_API uint8_t *rans16_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                            uint32_t *out_size, int flags);

/* rans16_compress_into() with out NULL: the result is malloc'd. */
TESSALOOM_API uint8_t *rans16_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                       int flags);

/* Decodes a stream of in_size bytes (bytes after the stream are ignored).
 * With out given, *out_size is its capacity (for a FLAG_NOSIZE stream: the
 * exact decoded length; for a striped stream: exactly the stored length).
 * With out NULL the output is malloc'd.  Returns the output with *out_size set
 * to the decoded length, or NULL for any malformed stream. */
TESSALOOM_API uint8_t *rans16_uncompress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                              uint32_t *out_size);

/* rans16_uncompress_into() with out NULL: the result is malloc'd. */
TESSALOOM_API uint8_t *rans16_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

/* Replaces the processor-family mask (CPU_* bits) for every later call in
 * the process.  Set it before codec calls start on other threads. */
TESSALOOM_API void rans16_set_cpu(int mask);

/* A constant text naming the library and its version, e.g. "tessaloom 0.1.0".
 * Never null; not to be released. */
TESSALOOM_API const char *codec_version(void);

TESSALOOM_EXTERN_C_END

#endif
