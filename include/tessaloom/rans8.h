/* 4x8 rANS codec: static model, four interleaved 32-bit states, byte-wise
 * renormalisation, 12-bit probabilities, order 0 or order 1.
 *
 * A stream is
 *     order byte (0 or 1) | compressed length = stream length - 9 (u32) |
 *     raw length (u32) | frequency table | four states | coded bytes
 * with little-endian integers.  The stream carries everything needed to
 * decode it; the compressed length must match the length handed to the
 * decoder exactly.
 *
 * Ownership: every result is allocated with malloc() and released by the
 * caller with free(); there is no variant writing into a caller's buffer.
 * Temporaries are released before a call returns.  On failure the result is
 * NULL and nothing is allocated; nothing is ever printed.
 *
 * Bounds: inputs may hold up to 0x7FFFFFFE bytes (the largest raw length a
 * decoder accepts); longer inputs are refused with NULL.  The encoder's
 * internal buffer is floor(1.05 * in_size) + 198156 bytes, which is also an
 * upper bound of the stream length.
 *
 * Damage: the decoder refuses (NULL) a stream whose length differs from the
 * compressed length it records (so any truncation), whose table is
 * malformed, or whose decoding needs bytes the stream does not hold; at the
 * end of the data each of the four states must be back at the value the
 * encoder started it from, so changed frequencies, states or coded bytes
 * are refused unless the change cancels out.  The order byte and raw length
 * are covered by the same checks.  Not detected: a table entry that names
 * another byte value with its frequency kept (the states depend on the
 * slots a symbol owns, never on which byte they stand for), which decodes
 * to other bytes of the raw length as a success.  To detect every change,
 * keep the data in the tessaloom frame (tools/tessaloom,
 * docs/formats/tessaloom.md), whose CRC-32C checks cover every block's
 * decoded bytes.
 *
 * Thread safety: calls share no state; every call may run concurrently with
 * any other from any number of threads. */
#ifndef TESSALOOM_RANS8_H
#define TESSALOOM_RANS8_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

/* Encodes in_size bytes with the order-1 model when order is non-zero, else
 * with the order-0 model.  Sets *out_size to the stream length and returns
 * the stream, or NULL on allocation failure or an input that is too long.
 * An empty input (in may then be NULL) gives a valid stream of 29 bytes that
 * decodes to zero bytes; inputs shorter than 4 bytes are always coded with
 * order 0. */
TESSALOOM_API uint8_t *rans8_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                      int order);

/* Decodes a stream of exactly in_size bytes, choosing the decoder by its
 * order byte.  Sets *out_size to the raw length and returns the bytes (a
 * non-NULL pointer also for a raw length of 0), or NULL when in_size <= 8,
 * the stream is malformed (header, table, states), its coded bytes run out
 * (refused where they do), its states do not end where the encoder started
 * them, or memory runs out.  Reads no byte outside in[0 .. in_size-1]; the
 * raw length is allocated only after the table and states have been read. */
TESSALOOM_API uint8_t *rans8_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

/* The raw length a stream of exactly in_size bytes records (what
 * rans8_uncompress() would allocate), read from its header without
 * decoding: -1 when in_size <= 9, the order byte is neither 0 nor 1, the
 * recorded compressed length is not in_size - 9, or the raw length exceeds
 * 0x7FFFFFFE.  A valid header says nothing of the rest: the stream may
 * still be refused.  Pure function, thread-safe. */
TESSALOOM_API int64_t rans8_decoded_size(const uint8_t *in, uint32_t in_size);

/* rans8_uncompress() for a stream whose raw length is at most max_size: a
 * longer (or unreadable) one gives NULL before anything is allocated. */
TESSALOOM_API uint8_t *rans8_uncompress_max(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                            uint32_t max_size);

/* The order-0 encoder (one table for the whole input); as rans8_compress(). */
TESSALOOM_API uint8_t *rans8_compress_o0(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

/* The order-0 decoder: needs at least 26 bytes and order byte 0; a table
 * frequency of 0 lists a symbol without slots.  As rans8_uncompress(). */
TESSALOOM_API uint8_t *rans8_uncompress_o0(const uint8_t *in, uint32_t in_size,
                                           uint32_t *out_size);

/* The order-1 encoder (one table per preceding byte).  Inputs shorter than
 * 4 bytes are handed to rans8_compress_o0(), so their stream has order 0. */
TESSALOOM_API uint8_t *rans8_compress_o1(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

/* The order-1 decoder: needs at least 27 bytes and order byte 1; a table
 * frequency of 0 stands for 4096.  As rans8_uncompress(). */
TESSALOOM_API uint8_t *rans8_uncompress_o1(const uint8_t *in, uint32_t in_size,
                                           uint32_t *out_size);

TESSALOOM_EXTERN_C_END

#endif
