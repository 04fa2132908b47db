// Run-length transform.  Runs of the chosen run symbols collapse to one
// literal byte each; the run length minus one goes, as a varint, to a
// separate run stream.  Other bytes pass through as literals.
#pragma once

#include <cstdint>

namespace tessaloom {

// Run statistics of n bytes: counts[v] is the number of bytes of value v
// that start a run (the first byte, or one that differs from the byte before
// it), counts[256 + v] the number that continue one.
void rle_count(const uint8_t *in, uint64_t n, uint64_t counts[512]);

// The run symbols those statistics choose (values whose runs average more
// than two bytes), written to syms in ascending order; returns their number.
int rle_choose(const uint64_t counts[512], uint8_t syms[256]);

// Splits n input bytes into literals and run lengths.  runs needs room for
// n bytes; *runs_len receives their count.  When *nsyms is 0 on entry the
// run symbols are chosen here (values whose runs average more than two
// bytes) and written to syms (256 bytes) in ascending order with their number
// in *nsyms; otherwise the caller's list is used.  lit receives the literals,
// or is null to have a malloc'd buffer of 2 * n bytes made.  *lit_len
// receives the literal count.  Returns the literal buffer, or null when the
// allocation fails.
uint8_t *rle_encode(const uint8_t *in, uint64_t n, uint8_t *runs, uint64_t *runs_len,
                    uint8_t *syms, int *nsyms, uint8_t *lit, uint64_t *lit_len);

// Expands lit_len literals with the runs_len run bytes and the nsyms run
// symbols into out.  *out_size is the capacity on entry and the bytes
// produced on return.  Returns out, or null when the output would exceed
// the capacity.  Missing run bytes read as 0; surplus run bytes are ignored.
// Bytes of out past the result (up to the capacity) may be overwritten.
uint8_t *rle_decode(const uint8_t *lit, uint64_t lit_len, const uint8_t *runs,
                    uint64_t runs_len, const uint8_t *syms, int nsyms, uint8_t *out,
                    uint64_t *out_size);

// The sum of every run length the run bytes hold, used or not: with the
// literal count, a bound on what rle_decode can produce from them, found in
// one pass over the run bytes alone.
uint64_t rle_runs_bound(const uint8_t *runs, uint64_t runs_len);

// The length rle_decode would produce from these sections with no capacity
// limit, counted without writing: one pass over the literals, reading the
// run bytes exactly as rle_decode does.  Lets a decoder refuse sections
// that expand to a length its stream cannot have before it fills anything.
uint64_t rle_decoded_length(const uint8_t *lit, uint64_t lit_len, const uint8_t *runs,
                            uint64_t runs_len, const uint8_t *syms, int nsyms);

}  // namespace tessaloom
