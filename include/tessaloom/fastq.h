/* The FASTQ block transform: a block of whole FASTQ records coded as
 * separate streams of names, read lengths, bases and qualities
 * (docs/formats/fastq.md).
 *
 * Only strict four-line records are taken ('@' name, bases, '+' bare or
 * repeating the name, as many qualities as bases; LF or CRLF line ends, the
 * same within a record; only the block's last line may lack its end).  Any
 * other input is refused, and the caller codes it some other way: what is
 * taken always comes back byte for byte.
 *
 * All calls are thread-safe on distinct buffers and write nothing to the
 * standard streams. */
#ifndef TESSALOOM_FASTQ_H
#define TESSALOOM_FASTQ_H

#include <stddef.h>
#include <stdint.h>

#include "tessaloom/export.h"

TESSALOOM_EXTERN_C_BEGIN

/* Room enough for fastq_compress_into() on any accepted block of `size`
 * bytes.  Pure function. */
TESSALOOM_API size_t fastq_compress_bound(uint32_t size);

/* Codes in_size bytes of FASTQ text at `level` (1..9; values outside are
 * taken as the nearest) into out, whose capacity is *out_size (the caller's
 * buffer).  Returns out with *out_size set to the coded length, or NULL when
 * the text is not whole FASTQ records, the capacity is too small, or memory
 * is short.  Memory: at most about 3.2 times in_size for the streams taken
 * apart, plus the models' tables (the base model's up to 32 MiB from level
 * 5, the quality model's up to 8 MiB). */
TESSALOOM_API uint8_t *fastq_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out, size_t *out_size,
                                           int level);

/* Decodes a coded block of in_size bytes into exactly raw_size bytes at out
 * (the caller's buffer; raw_size is not stored in the block, the caller
 * keeps it).  Returns out, or NULL for a damaged, cut or malformed block or
 * one that gives another length; out is then unspecified.  Reads nothing
 * outside in[0 .. in_size), writes nothing outside out[0 .. raw_size).
 * Memory: at most about 2.2 times raw_size (the block's sizes are checked
 * against raw_size before anything is allocated), plus the models' tables
 * as above. */
TESSALOOM_API uint8_t *fastq_uncompress_into(const uint8_t *in, size_t in_size, uint8_t *out, uint32_t raw_size);

/* For a reader cutting FASTQ text into blocks: the length of the longest
 * prefix of buf[0 .. size) made of whole records (a record is whole once its
 * quality line's end is in the buffer; with at_end nonzero, when no byte
 * follows buf, a last record without that end is whole too).  0 when buf
 * does not start with a whole record.  The answer depends on the bytes
 * alone. */
TESSALOOM_API size_t fastq_whole_records(const uint8_t *buf, size_t size, int at_end);

TESSALOOM_EXTERN_C_END

#endif
