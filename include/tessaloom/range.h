/* Adaptive arithmetic codec: container entry points and size bound.
 *
 * A byte-oriented range coder driven by adaptive frequency models (order 0,
 * order 1, and run-length variants of both).  The models learn while coding,
 * so a stream carries no tables: one flags byte, the decoded length (unless
 * FLAG_NOSIZE), the packing section when FLAG_PACK was kept, then the coded
 * payload or the data stored as they are.  Bits 8..31 of the flags argument
 * are the column count of striped mode (FLAG_STRIPE; 0 means 4, at most 255).
 *
 * Flags (tessaloom/flags.h):
 *   order bits (ORDER_MASK)  1 selects the order-1 coders, anything else the
 *                            order-0 ones; inputs of 7 bytes or fewer always
 *                            use order 0
 *   FLAG_EXT      external coder: not built into this library; such requests
 *                 and streams fail, writing "Tessaloom has been compiled
 *                 without libbz2 support\n" to standard error (the library's
 *                 only message)
 *   FLAG_STRIPE   N interleaved byte columns, each coded by the best of a few
 *                 methods (inputs of more than 20 bytes)
 *   FLAG_NOSIZE   the decoded length is not stored; the decoder is told it
 *   FLAG_CAT      store the data uncompressed
 *   FLAG_RLE      run-length coders
 *   FLAG_PACK     pack 2, 4 or 8 symbols per byte when at most 16 values occur
 * Data that do not shrink are stored uncompressed.
 *
 * Ownership: with `out` given the call writes only into it; with `out` NULL
 * it allocates the output with malloc() and the caller releases it with
 * free().  Temporaries are always released; on failure NULL is returned and
 * an output the call allocated is released (a caller's buffer is left to the
 * caller, its contents unspecified but nothing written past its capacity).
 *
 * Damage: the decoder refuses (NULL) a stream whose coded payload ends
 * before the announced length is decoded, and stops there, so a few bytes
 * announcing gigabytes cost about as much as the bytes they hold.  Changed
 * coded bytes are refused unless the change cancels out: the encoder's
 * flush leaves the decoder in one known final state, which damage almost
 * never reproduces (on corpus samples every single-bit flip of a coded
 * stream was refused or, in coder byte 0, which carries nothing, decoded
 * exactly).  A changed flags byte or length is caught the same way, with
 * one exception: a length raised by a few bytes can leave a stream that is
 * byte for byte the encoder's stream of the longer data (extra symbols at
 * the bottom of the interval that need no new coded byte), which decodes
 * to the data plus those symbols.  Not detected: changes to data stored as they are (FLAG_CAT streams and
 * columns) and to the packing map, which carry no redundancy, and bytes
 * after a complete stream, which are ignored.  To detect every change,
 * keep the data in the tessaloom frame (tools/tessaloom,
 * docs/formats/tessaloom.md), whose CRC-32C checks cover every block's
 * decoded bytes.
 *
 * Work: a damaged or cut stream is refused having written at most a fixed
 * amount of output per stream byte, plus up to 65,536 bytes, except where
 * the valid stream itself is that dense: a payload whose alphabet is the
 * one byte 0 (without FLAG_RLE) codes some 170,000 bytes per coded byte,
 * and a changed byte there is seen when it is read.  The capacity or
 * range_uncompress_max() bounds that work.
 *
 * Memory: a stream's sections are read and checked before its stored
 * length is allocated; the models (at most about 400 KB) come after.
 * range_decoded_size() reads the stored length first, and
 * range_uncompress_max() refuses one above the caller's bound.
 *
 * Thread safety: no shared state; every call may run concurrently with any
 * other from any number of threads, on different buffers or the same input. */
#ifndef TESSALOOM_RANGE_H
#define TESSALOOM_RANGE_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

/* Worst-case stream length for `size` input bytes under `flags`.  A caller
 * that gives range_compress_into() this much room is never refused for lack
 * of it.  Sizes whose bound exceeds 0xFFFFFFFF cannot be encoded. */
TESSALOOM_API int64_t range_compress_bound(uint32_t size, int flags);

/* Encodes in_size bytes of `in` into `out`, whose capacity is *out_size.
 * With out NULL a buffer of exactly range_compress_bound(in_size, flags) bytes
 * is allocated and *out_size receives the bound first.  Returns the output
 * with *out_size set to the stream length, or NULL when: the output cannot
 * be allocated; the bound exceeds 32 bits; the column count exceeds 255; a
 * temporary cannot be allocated; FLAG_EXT is requested; or a capacity below
 * the bound cannot hold the result (nothing is written past the capacity). */
TESSALOOM_API uint8_t *range_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                           uint32_t *out_size, int flags);

/* range_compress_into() with out NULL: the result is malloc'd. */
TESSALOOM_API uint8_t *range_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                      int flags);

/* Decodes a stream of in_size bytes; bytes after a complete stream are
 * ignored.  With out given, *out_size is its capacity, which must be at least
 * the stored length, striped or not (for a FLAG_NOSIZE stream, which needs an
 * out buffer, it is the exact decoded length).
 * With out NULL the output is malloc'd (at most 0x7FFFFFFE bytes).  Reads
 * nothing outside in[0 .. in_size) and writes nothing outside the output,
 * whatever the input holds.  Returns the output with *out_size set to the
 * decoded length, or NULL for a malformed, truncated, damaged (see above) or
 * FLAG_EXT stream, a too small capacity, or a failed allocation. */
TESSALOOM_API uint8_t *range_uncompress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                             uint32_t *out_size);

/* range_uncompress_into() with out NULL: the result is malloc'd. */
TESSALOOM_API uint8_t *range_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

/* The decoded length a stream stores (what range_uncompress() would
 * allocate), read from its first bytes without decoding: -1 for an empty or
 * NULL input, a FLAG_NOSIZE stream, a length field cut short or a length
 * above 0x7FFFFFFE.  A valid header says nothing of the rest: the stream
 * may still be refused.  Pure function, thread-safe. */
TESSALOOM_API int64_t range_decoded_size(const uint8_t *in, uint32_t in_size);

/* range_uncompress() for a stream whose stored length is at most max_size:
 * a longer (or unreadable) one gives NULL before anything is allocated.
 * Ownership and failures otherwise as range_uncompress(). */
TESSALOOM_API uint8_t *range_uncompress_max(const uint8_t *in, uint32_t in_size,
                                            uint32_t *out_size, uint32_t max_size);

TESSALOOM_EXTERN_C_END

#endif
