// A record-aware transform of a block of FASTQ text.
//
// A block of whole FASTQ records is split into the streams that share a
// meaning (names, read lengths, bases, qualities), each coded by the coder
// that suits it, plus what makes the text come back byte for byte: the line
// ends, the form of the '+' lines and a missing final line end.  The block
// format is in docs/formats/fastq.md.
//
// Only strict four-line records are taken: '@' name, bases, '+' (bare or
// followed by the name again), qualities as many as the bases, each line
// ended by LF or CRLF (the same within a record; only the very last line of
// a block may lack its end).  Anything else (blank lines, wrapped records,
// a cut record, any text that is not FASTQ) is refused, and the caller codes
// the block as it would any other bytes: the transform is exact on every
// input because it only ever takes inputs it can give back exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// Room enough for encode_fastq_block() on any block of n bytes that it
// accepts.
size_t fastq_block_bound(size_t n);

// Codes the n bytes of a FASTQ block at `level` (1..9, as the program's
// levels) into out[0..cap).  Returns the coded length, or 0 when the block
// is not FASTQ as described above, does not fit in cap, or memory is short.
// Thread-safe on distinct buffers.
size_t encode_fastq_block(const uint8_t *in, size_t n, int level, uint8_t *out, size_t cap);

// Decodes a coded block of n bytes into exactly raw_size bytes at out.
// False when the block is damaged, cut or gives another length; out is then
// unspecified.  Reads nothing outside in[0..n), writes nothing outside
// out[0..raw_size); work and memory are bounded by n and raw_size.
bool decode_fastq_block(const uint8_t *in, size_t n, uint8_t *out, size_t raw_size);

// The length of the longest prefix of buf[0..n) made of whole records, for a
// reader that cuts FASTQ text into blocks at record boundaries.  A record is
// whole once the line end of its quality line is in the buffer; when
// `at_end` (no byte follows buf), a last record without that line end is
// whole too.  0 when the buffer does not start with a whole record (not
// FASTQ, or one record longer than the buffer).  The answer depends on the
// bytes alone, so blocks cut with it are the same whatever reads or threads
// the caller uses.
size_t fastq_whole_records(const uint8_t *buf, size_t n, bool at_end);

}  // namespace tessaloom::fastq
