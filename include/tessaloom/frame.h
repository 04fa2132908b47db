/* The .tsl frame: checksummed, block-coded streams as the tessaloom
 * program writes and reads them (docs/formats/tessaloom.md).
 *
 * A frame is a 16-byte file header, blocks coded independently (each with
 * a 24-byte record holding the CRC-32C of its raw bytes), and a 24-byte end
 * record holding the block count and total size.  Concatenated frames form
 * one stream that decodes to the concatenation of their contents.  Every
 * header, record and block is covered by a CRC-32C, so any change to a
 * frame is refused.
 *
 * Levels are those of the program (-1 to -9): 1 fastest, 9 smallest, 0 the
 * default (5).  A level steers the encoder only; it is not stored.  The
 * bytes written depend on the level and block size alone, never on the
 * number of threads: the one-shot calls, the streaming calls and the
 * program write the same frame for the same settings.
 *
 * Every call has C linkage and never prints.  A context is for one caller
 * at a time; distinct contexts, and the one-shot calls, may run on any
 * threads at once.  Codes returned on failure are the negative
 * TESSALOOM_FRAME_E* values below; tessaloom_frame_error_text() names them,
 * and the decompression context keeps a message naming the block and byte
 * offset concerned. */
#ifndef TESSALOOM_FRAME_H
#define TESSALOOM_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "tessaloom/export.h"

TESSALOOM_EXTERN_C_BEGIN

/* The layout version this library writes and reads (byte 4 of a frame). */
#define TESSALOOM_FRAME_VERSION 1

/* Levels: 1 fastest .. 9 smallest; 0 asks for the default. */
#define TESSALOOM_FRAME_MIN_LEVEL 1
#define TESSALOOM_FRAME_MAX_LEVEL 9
#define TESSALOOM_FRAME_DEFAULT_LEVEL 5

/* The codec of a block, as its record stores it. */
#define TESSALOOM_FRAME_STORED 0 /* the raw bytes */
#define TESSALOOM_FRAME_RANS16 1 /* the 4x16 rANS codec (tessaloom/rans16.h) */
#define TESSALOOM_FRAME_RANGE 2  /* the adaptive arithmetic codec (tessaloom/range.h) */
#define TESSALOOM_FRAME_FASTQ 3  /* a FASTQ block (tessaloom/fastq.h) */

/* Block sizes a frame may have, and the encoder's default. */
#define TESSALOOM_FRAME_MIN_BLOCK_SIZE (1u << 10)
#define TESSALOOM_FRAME_MAX_BLOCK_SIZE (1u << 30)
#define TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE (1u << 20)
/* The block size of FASTQ text when none is given (see
 * tessaloom_cstream_set_format). */
#define TESSALOOM_FRAME_FASTQ_BLOCK_SIZE (8u << 20)

/* The most worker threads a context takes. */
#define TESSALOOM_FRAME_MAX_THREADS 1024

/* Outcomes.  0 is success; failures are negative. */
#define TESSALOOM_FRAME_OK 0
#define TESSALOOM_FRAME_EARGUMENT (-1)  /* an argument out of range or null */
#define TESSALOOM_FRAME_EMEMORY (-2)    /* an allocation failed, or the memory limit refuses a frame */
#define TESSALOOM_FRAME_EDSTSIZE (-3)   /* the output does not fit the room given */
#define TESSALOOM_FRAME_EFORMAT (-4)    /* not a tessaloom stream, or a version this library does not read */
#define TESSALOOM_FRAME_EDAMAGED (-5)   /* a check failed or a coded block was refused */
#define TESSALOOM_FRAME_ETRUNCATED (-6) /* the stream ends inside a frame */
#define TESSALOOM_FRAME_ESTAGE (-7)     /* a call out of order (input after an error) */

/* A short English text for a code above ("success" for 0); never null. */
TESSALOOM_API const char *tessaloom_frame_error_text(int code);

/* The name of a block codec as listings show it ("stored", "rans16",
 * "range", "fastq"), or null for a value that names no codec. */
TESSALOOM_API const char *tessaloom_frame_codec_name(int codec);

/* ---- One-shot calls ------------------------------------------------------ */

/* Room enough for the frame of any n bytes at any level and the default
 * block size or larger: compression never needs more (n bytes, a 24-byte
 * record per block, 40 bytes of header and end).  0 when that does not fit
 * in size_t. */
TESSALOOM_API size_t tessaloom_frame_bound(size_t n);

/* Writes the frame of src[0..n) at `level` (0..9, 0 the default) into
 * dst[0..cap): the frame a default compression context of that level
 * writes (tessaloom_cstream_create(level, 0, threads) with the format
 * TESSALOOM_FORMAT_AUTO, FASTQ text in FASTQ blocks of
 * TESSALOOM_FRAME_FASTQ_BLOCK_SIZE, other input in blocks of
 * TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE), and what the program writes at that
 * level with no other option.  Runs on the calling thread, in the memory
 * of a one-thread context (tessaloom_cstream_set_format).  Returns the
 * frame's length, or 0 when cap is too small, an argument is out of range
 * or memory is short (dst is then left in an unspecified state).  src may
 * be null when n is 0: the empty frame is 40 bytes. */
TESSALOOM_API size_t tessaloom_frame_compress(uint8_t *dst, size_t cap, const uint8_t *src, size_t n,
                                              int level);

/* The decoded length of the stream src[0..n): the sum of the end records'
 * totals of its frames.  The headers and records are walked and checked
 * (their CRCs, sizes and counts), the coded bytes skipped, nothing decoded.
 * -1 when src is not one or more complete, valid frames. */
TESSALOOM_API int64_t tessaloom_frame_content_size(const uint8_t *src, size_t n);

/* Decodes the stream src[0..n) (one or more frames) into dst.  *dst_size
 * holds the room on entry and the decoded length on exit.  Returns 0 when
 * every frame is complete, every check held and the whole stream decoded;
 * else a negative code, with *dst_size the bytes written before the
 * failure (their content then unspecified). */
TESSALOOM_API int tessaloom_frame_decompress(uint8_t *dst, size_t *dst_size, const uint8_t *src, size_t n);

/* ---- Streaming ------------------------------------------------------------ */

/* The buffers a streaming call works on: it reads src[pos..size) and
 * writes dst[pos..size), advancing pos by what it used. */
typedef struct tessaloom_inbuf {
    const uint8_t *src;
    size_t size;
    size_t pos;
} tessaloom_inbuf;

typedef struct tessaloom_outbuf {
    uint8_t *dst;
    size_t size;
    size_t pos;
} tessaloom_outbuf;

/* What a compression call is asked to do with the input given. */
#define TESSALOOM_CONTINUE 0 /* take input; code blocks as they fill */
#define TESSALOOM_FLUSH 1    /* and write out everything taken so far (a short block) */
#define TESSALOOM_END 2      /* and end the frame; later input starts a new frame */

/* Counts of a stream so far. */
typedef struct tessaloom_frame_totals {
    uint64_t raw;     /* uncompressed bytes through the stream */
    uint64_t framed;  /* framed bytes through the stream */
    uint64_t blocks;  /* blocks through the stream, all frames */
    int threads;      /* decoding: the fewest threads a frame was given under the memory limit */
} tessaloom_frame_totals;

typedef struct tessaloom_cstream tessaloom_cstream;

/* A compression context: `level` 0..9 (0 the default), `block_size` 0 for
 * the default (TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE, or for FASTQ text
 * TESSALOOM_FRAME_FASTQ_BLOCK_SIZE) or TESSALOOM_FRAME_MIN_BLOCK_SIZE..TESSALOOM_FRAME_MAX_BLOCK_SIZE,
 * `threads` 1..TESSALOOM_FRAME_MAX_THREADS workers (0 for 1).  Memory
 * stays near 4 x threads x 2 x block_size whatever the input's length (one
 * thread: 2 x block size).  Null when an argument is out of range or memory
 * is short. */
TESSALOOM_API tessaloom_cstream *tessaloom_cstream_create(int level, uint32_t block_size, int threads);

/* Codes every block with one codec and flags word (as the program's
 * --codec): codec 0 stored, 1 the 4x16 rANS codec, 2 the arithmetic codec,
 * flags as in tessaloom/flags.h.  Only before the first input.  0 or a
 * negative code. */
TESSALOOM_API int tessaloom_cstream_set_codec(tessaloom_cstream *cs, int codec, uint32_t flags);

/* What the input is taken to be. */
#define TESSALOOM_FORMAT_AUTO 0  /* FASTQ when it starts with a whole FASTQ record, else raw */
#define TESSALOOM_FORMAT_FASTQ 1 /* FASTQ text */
#define TESSALOOM_FORMAT_RAW 2   /* bytes */

/* Sets how the input is cut and coded (the program's --format); only before
 * the first input.  0 or a negative code.
 *
 * RAW: blocks of the block size, each coded by the level's choice (or the
 * codec of tessaloom_cstream_set_codec).  FASTQ: each block ends at the end
 * of its last whole record (tessaloom/fastq.h), the rest starting the next
 * block, and is coded by the FASTQ transform (codec 3) wherever that takes
 * it, else as a raw block; text that does not start with a whole record (not
 * FASTQ, or a record longer than a block) is cut where the first whole
 * record in it starts.  AUTO, the default: the first block's worth of input
 * (the FASTQ block size, or the block size given to
 * tessaloom_cstream_create) is held until it is there or the input is
 * flushed or ended; when it starts with a whole FASTQ record and no codec
 * was set the stream is FASTQ and each block keeps the smaller of the
 * transform and the level's choice, else it is RAW.  FASTQ text takes
 * blocks of TESSALOOM_FRAME_FASTQ_BLOCK_SIZE when the context was created
 * with block size 0.  Every cut depends on the bytes alone (and on where
 * the caller flushes), never on the thread count.  The FASTQ transform
 * needs more memory per thread than the other codecs: some 3 x block size
 * and the models' tables (up to 40 MiB), compressing or decompressing. */
TESSALOOM_API int tessaloom_cstream_set_format(tessaloom_cstream *cs, int format);

/* Takes input from `in` and writes frame bytes to `out` under `op`
 * (TESSALOOM_CONTINUE, _FLUSH or _END).  Returns 0 when the work asked for
 * is done: all of the input taken (CONTINUE; coded bytes may still be held),
 * everything taken written out (FLUSH), the frame ended and written (END).
 * Returns 1 when it needs more room in `out`: call again with the same op
 * and the rest of the input.  A negative code on failure; the context then
 * refuses further input (TESSALOOM_FRAME_ESTAGE).  With several threads a
 * call may wait for a worker while the window of blocks in flight is full. */
TESSALOOM_API int tessaloom_cstream_compress(tessaloom_cstream *cs, tessaloom_outbuf *out, tessaloom_inbuf *in,
                                             int op);

TESSALOOM_API void tessaloom_cstream_totals(const tessaloom_cstream *cs, tessaloom_frame_totals *t);

/* Releases the context (null allowed); waits for its workers. */
TESSALOOM_API void tessaloom_cstream_free(tessaloom_cstream *cs);

typedef struct tessaloom_dstream tessaloom_dstream;

/* Decoding modes. */
#define TESSALOOM_DECODE 0 /* decode every block and check it */
#define TESSALOOM_LIST 1   /* check headers and records only; decode nothing, write nothing */

/* What a block record says, as a listing shows it. */
typedef struct tessaloom_block_info {
    uint64_t index;      /* from 0 over all frames of the stream */
    uint64_t offset;     /* byte offset of its record in the stream */
    uint8_t codec;       /* 0 stored, 1 4x16 rANS, 2 arithmetic */
    uint32_t flags;      /* the flags word it was coded with (informational) */
    uint32_t raw_size;
    uint32_t coded_size;
    uint32_t raw_crc;
} tessaloom_block_info;

typedef void (*tessaloom_block_fn)(void *ctx, const tessaloom_block_info *block);

/* A decompression context: `threads` 1..TESSALOOM_FRAME_MAX_THREADS (0 for
 * 1), `memory_limit` in bytes (0 for none): a frame whose block size needs
 * more on `threads` threads is decoded on fewer, and refused
 * (TESSALOOM_FRAME_EMEMORY) before any of its blocks is allocated when one
 * thread is too many.  `mode` TESSALOOM_DECODE
 * or TESSALOOM_LIST.  Null when an argument is out of range or memory is
 * short. */
TESSALOOM_API tessaloom_dstream *tessaloom_dstream_create(int threads, uint64_t memory_limit, int mode);

/* The memory limit a decompression context needs for frames of
 * `block_size` to be decoded on `threads` threads (1 for 0): what it weighs
 * a frame header's block size against. */
TESSALOOM_API uint64_t tessaloom_frame_decode_memory(int threads, uint32_t block_size);

/* Calls fn(ctx, block) for each block record as it is read, on the calling
 * thread, in stream order.  Null fn stops the calls. */
TESSALOOM_API void tessaloom_dstream_on_block(tessaloom_dstream *ds, tessaloom_block_fn fn, void *ctx);

/* Takes stream bytes from `in` and writes decoded bytes to `out`; `last`
 * non-zero says the stream ends with this input.  Returns 0 when all of the
 * input is taken and every decoded byte available is written (with `last`:
 * the stream ended after a complete frame, nothing held back); 1 when it
 * needs more room in `out` (call again with the rest of the input); a
 * negative code on failure, with tessaloom_dstream_message() saying what
 * and where.  Decoded bytes are written only after their block's checks
 * held. */
TESSALOOM_API int tessaloom_dstream_decompress(tessaloom_dstream *ds, tessaloom_outbuf *out, tessaloom_inbuf *in,
                                               int last);

/* What the last failure was, naming the block and the byte offset of its
 * record ("block 3 (record at byte 1234): checksum mismatch"); "" when none.
 * Valid until the next call on the context. */
TESSALOOM_API const char *tessaloom_dstream_message(const tessaloom_dstream *ds);

TESSALOOM_API void tessaloom_dstream_totals(const tessaloom_dstream *ds, tessaloom_frame_totals *t);

/* Releases the context (null allowed); waits for its workers. */
TESSALOOM_API void tessaloom_dstream_free(tessaloom_dstream *ds);

TESSALOOM_EXTERN_C_END

#endif
