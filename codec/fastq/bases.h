// The base stream of a FASTQ block: the reads' bases, one read after the
// other with no separator, and the length of each read (which a model may
// use, e.g. to learn each read's reverse complement as well).
//
// Any byte may appear: A, C, G, T are the common case and anything else
// (N, lower case, IUPAC codes, stray bytes) must come back exactly.  The
// coded stream records neither the count nor the total length: the block
// passes both to the decoder, which refuses a stream that does not give
// exactly that.
//
// The layout is in docs/formats/fastq-bases.md.  Levels 1 and 2 pack the
// bases two bits each (run lists aside); from level 3 a context model is
// tried and kept when smaller.  Levels 3 to 6 count bases in one table of
// order-12 contexts (bases_fast.h): up to 4 MiB at level 3, 8 MiB at 4,
// 16 MiB at 5, 64 MiB at 6 (4 bytes a context, twice as many contexts as
// bases, so 8 MiB for a block of a million bases).  Levels 7 to 9 mix three orders
// bit by bit (bases_model.h): 10 to 25 % smaller, ten times slower, tables
// of 2^22 contexts (96 MiB in all), less for blocks of fewer than a million
// bases.  Each call allocates its own tables and frees them
// before it returns; there is no shared state, so calls on different
// threads may run at once.  The decoder allocates what the stream's shape
// asks for, at most 96 MiB, and for a block of n bases no more than
// 96 n bytes + 24 KiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// Room enough to code `count` reads of `size` bases in all.
size_t bases_bound(size_t size, size_t count);

// Codes the bases into out[0..cap) at `level` (1..9, as the program's
// levels: higher may try more models).  Returns the coded length, or 0
// when it does not fit or memory is short.
size_t encode_bases(const uint8_t *bases, size_t size, const uint32_t *lengths, size_t count, int level,
                    uint8_t *out, size_t cap);

// Decodes `size` bases of `count` reads with the given lengths (which sum
// to size) from in[0..n) into bases[0..size).  False when the stream is
// damaged or cut; bases is then unspecified.  Work and memory are bounded
// by size, count and n.
bool decode_bases(const uint8_t *in, size_t n, const uint32_t *lengths, size_t count, size_t size,
                  uint8_t *bases);

}  // namespace tessaloom::fastq
