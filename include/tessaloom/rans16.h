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
 * Damage: the decoder refuses (NULL) a stream that is truncated anywhere: a
 * section or table that runs past the input, or a kernel that needs a coded
 * word that is not there, which it notices when it happens rather than after
 * the announced length.  Every kernel also ends its block by checking that
 * each state is back at the value the encoder started it from, so changed
 * states, words and frequencies are refused unless the change cancels out
 * (frequencies that no longer add up make the table malformed).  Not
 * detected, each giving other bytes of the announced length as a success:
 * a table entry that names another byte value with its frequency kept
 * (order 0 or 1: the states depend on the slots a symbol owns, never on
 * which byte they stand for); changes to data stored as they are (FLAG_CAT
 * payloads, stored run-length metadata), to the packing map and to other
 * section bytes that carry no redundancy.  Bytes after a complete stream
 * are ignored.  To detect every change, keep the data in the tessaloom
 * frame (tools/tessaloom, docs/formats/tessaloom.md): its CRC-32C checks
 * cover the frame header, every block record and every block's decoded
 * bytes.
 *
 * Work: a damaged or cut stream is refused having written at most a fixed
 * amount of output per stream byte, with one exception: in an order-1
 * block, a context whose row gives all its slots to its own byte never
 * moves the state of a lane that reaches it, so the lane reads no words and
 * damage to its state shows only at the end of its segment, after writing
 * it.  The capacity or rans16_uncompress_max() bounds that work.
 *
 * Memory: the stored length is the only allocation sized by the stream,
 * besides temporaries of at most about twice it.  A valid stream of a few
 * bytes may announce 4 GiB (one symbol at full probability costs no bits):
 * rans16_decoded_size() reads the length first, rans16_uncompress_max()
 * refuses one above the caller's bound.
 *
 * Thread safety: every call, rans16_set_cpu() included, may run
 * concurrently with any other from any number of threads.  The only shared
 * state is the processor-family mask; each call reads it once when it picks
 * its kernels, and the streams do not depend on it. */
#ifndef TESSALOOM_RANS16_H
#define TESSALOOM_RANS16_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

/* Processor-family mask bits (rans16_set_cpu).  The mask starts at 0xFFFF
 * (every family allowed); 0 restricts the codec to its scalar kernels.  The
 * AVX2 bits also govern the AVX2 kernels of the FASTQ base model (frame
 * blocks of the FASTQ kind), which write and read the same bytes as its
 * scalar code. */
enum {
    CPU_ENC_AVX2 = 0x0002, /* AVX2 encoder kernels */
    CPU_DEC_SSE4 = 0x0100, /* SSE4.1 decoder kernels */
    CPU_DEC_AVX2 = 0x0200  /* AVX2 decoder kernels */
};

/* Worst-case stream length for `size` input bytes under `flags` (the whole
 * flags word: order, width, transforms and stripe count all count).  A
 * caller buffer of at least this many bytes never makes the encoder fail
 * for lack of room.  Computed modulo 2^32: for inputs above about 4.09e9
 * bytes the value wraps, and the encoder refuses such inputs.  Pure
 * function, thread-safe. */
TESSALOOM_API uint32_t rans16_compress_bound(uint32_t size, int flags);

/* Encodes in_size bytes of `in` under `flags`.
 *
 * out given: *out_size is its capacity.  With at least
 *   rans16_compress_bound(in_size, flags) bytes the call succeeds; with less
 *   it may still succeed, and otherwise fails: it never writes past the
 *   capacity and never leaves a field out.  The buffer is the caller's.
 * out NULL: a buffer of exactly the bound is malloc'd (*out_size receives
 *   the bound first); on success the caller owns it and releases it with
 *   free().
 * Returns the output with *out_size set to the stream length, or NULL: an
 * input whose bound does not fit 32 bits, too small a buffer, an allocation
 * failure, or FLAG_STRIPE with FLAG_STRIPE_O1_ONLY but without the order-1
 * bit.  On failure a buffer the call allocated is released and *out_size
 * may have changed.
 *
 * flags: low byte as in tessaloom/flags.h (the stored flags byte may lose
 * bits the encoder did not use); bits 8..15 the stripe count (0 means 4);
 * FLAG_STRIPE_O1_ONLY and FLAG_AUTO_WIDE32 steer the encoder only.  Inputs
 * of up to 20 bytes are never striped, inputs of up to 1000 bytes never
 * 32-way (FLAG_AUTO_WIDE32 forces 32-way above 49999 bytes instead).
 * Thread-safe on distinct buffers. */
TESSALOOM_API uint8_t *rans16_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                            uint32_t *out_size, int flags);

/* rans16_compress_into() with out NULL: the result is malloc'd and the
 * caller releases it with free(). */
TESSALOOM_API uint8_t *rans16_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                       int flags);

/* Decodes the stream at `in`, of which in_size bytes may be read (bytes
 * after the stream are ignored; no byte beyond in_size is ever read).
 *
 * out given: *out_size is its capacity and must be at least the stored
 *   length (striped streams included); for a FLAG_NOSIZE stream it is the
 *   exact decoded length (such a stream cannot be decoded without a
 *   buffer).  The buffer is the caller's.
 * out NULL: the output is malloc'd at the stored length; on success the
 *   caller owns it and releases it with free().
 * Returns the output with *out_size set to the decoded length, or NULL for
 * an empty, truncated, damaged (see above) or malformed stream (including
 * one whose sections do not produce the length it announces), a buffer of
 * the wrong size, or an allocation failure; then a buffer the call allocated is released and
 * *out_size may have changed.  Besides the output, temporaries never exceed
 * about twice the decoded length.  Thread-safe on distinct buffers. */
TESSALOOM_API uint8_t *rans16_uncompress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                              uint32_t *out_size);

/* rans16_uncompress_into() with out NULL: the result is malloc'd and the
 * caller releases it with free(). */
TESSALOOM_API uint8_t *rans16_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

/* The decoded length a stream stores (what rans16_uncompress() would
 * allocate), read from its first bytes without decoding: -1 for an empty or
 * NULL input, a FLAG_NOSIZE stream, or a length field cut short.  A valid
 * header says nothing of the rest: the stream may still be refused.  A few
 * bytes can announce gigabytes, so a caller that fears that reads this
 * first, or calls rans16_uncompress_max().  Pure function, thread-safe. */
TESSALOOM_API int64_t rans16_decoded_size(const uint8_t *in, uint32_t in_size);

/* rans16_uncompress() for a stream whose stored length is at most max_size:
 * a longer (or unreadable) one gives NULL before anything is allocated.
 * Ownership and failures otherwise as rans16_uncompress(). */
TESSALOOM_API uint8_t *rans16_uncompress_max(const uint8_t *in, uint32_t in_size,
                                             uint32_t *out_size, uint32_t max_size);

/* Decodes n independent streams as n calls rans16_uncompress_into(in[i],
 * in_size[i], out[i], &out_size[i]) would, into the caller's buffers only:
 * out_size[i] is the capacity of out[i] on entry (the exact length for a
 * FLAG_NOSIZE stream), the decoded length on return.  Each stream's
 * acceptance and bytes are exactly the single call's, whatever the other
 * streams.  A stream that fails, or whose out[i] is NULL, gets
 * out_size[i] = UINT32_MAX (no decoded length reaches it) and out[i]
 * unspecified contents.  Returns the number of failed streams (capped at
 * INT_MAX), so 0 when all decoded; with n > 0 and a NULL array, n (capped)
 * and nothing written.  No buffer may overlap another stream's output.
 * Thread-safe on distinct buffers. */
TESSALOOM_API int rans16_uncompress_batch(uint32_t n, const uint8_t *const in[], const uint32_t in_size[],
                                          uint8_t *const out[], uint32_t out_size[]);

/* Replaces the processor-family mask (CPU_* bits) for every later call in
 * the process.  Safe at any time, also while other threads are encoding or
 * decoding: a call already running keeps the kernels it picked, and every
 * family writes and reads the same streams. */
TESSALOOM_API void rans16_set_cpu(int mask);

/* A constant text naming the library and its version, e.g. "tessaloom 0.1.0".
 * Never null; not to be released. */
TESSALOOM_API const char *codec_version(void);

TESSALOOM_EXTERN_C_END

#endif
