// Frequency tables of the 4x16 codec: counting, normalisation and the
// order-0 table, shared by every 4-way, 32-way and vector kernel.
//
// Stream form of an order-0 table: the alphabet (freq_write_alphabet), then
// for every member in increasing byte order its frequency as a varint.  The
// written frequencies sum to a power of two T1 <= 4096; the decoder doubles
// them back to 4096.  Order-1 tables are in freq_o1.h, decoder slot layouts
// in dec_tables.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/symbol_coder.h"

namespace tessaloom {

// Inputs longer than this are counted in the pair form that avoids
// store-to-load stalls on runs of one value (same counts, another route).
inline constexpr uint32_t FREQ_PAIR_COUNT_MIN = 500000;

// Largest order-0 table in stream form: alphabet (at most 257 bytes: 85
// stretches of two at 3 bytes, a single, the terminator) plus 256 counts of at
// most 2 bytes each (frequencies are at most 4096 < 2^14).
inline constexpr size_t FREQ_O0_TABLE_MAX = 257 + 2 * 256;

// ---------------------------------------------------------------- counting

// Histogram of in[0..n): F[j] = occurrences of byte j.  `tables` (4 or 8) is
// the number of interleaved 256-entry tables used below the pair threshold.
// With pair_form, inputs over FREQ_PAIR_COUNT_MIN bytes are counted as 16-bit
// pairs into three 65536-entry tables (scratch from malloc; if that fails the
// plain count is used).  Every route gives the same counts.
void freq_count_o0(const uint8_t *in, uint32_t n, uint32_t F[256], int tables, bool pair_form);

// Reference form of the above: one table, one byte at a time (tests).
void freq_count_o0_plain(const uint8_t *in, uint32_t n, uint32_t F[256]);

// Estimated order-0 entropy in bits per byte, from raw counts summing to n:
// -(1/n) * sum c_j * (bits(c_j) + log2(1/n)), bits(c) the bit length of c.
// Coarse (bit lengths, not logarithms): it only picks a loop form.
double freq_entropy_estimate(const uint32_t F[256], uint32_t n);

// ---------------------------------------------------------------- normalise

// Rescales the counts F (summing to about `size`, > 0) so that the non-zero
// ones become >= 1 and sum to exactly `total`; zero counts stay zero.  An
// all-zero table ends with `total` on symbol 0.  Returns false only when the
// entry taking the final correction ends at 0 (real counts never do that).
bool freq_normalise(uint32_t F[256], uint32_t size, uint32_t total);
// The same for a table whose non-zero counts all lie at the m ascending
// indices of `members` (which may list zeros too): only those entries are
// visited, with the same result.
bool freq_normalise_members(uint32_t F[256], const uint32_t *members, int m, uint32_t size,
                            uint32_t total);

// ---------------------------------------------------------------- alphabet

// Writes the set {j : A[j] != 0} and returns the bytes written (<= 257).
// A member is one byte; a stretch a..b of two or more costs a, a+1, b-a-1;
// a byte 0 after the first member ends the list.
size_t freq_write_alphabet(uint8_t *out, const uint32_t A[256]);

// Reads an alphabet from in, never touching `limit` or beyond.  Sets
// present[j] to 1 for members (other entries untouched).  Returns the bytes
// consumed, or 0 when the alphabet is malformed (runs past 255, or a byte it
// needs lies at or beyond the limit).
size_t freq_read_alphabet(const uint8_t *in, const uint8_t *limit, uint8_t present[256]);

// ---------------------------------------------------------------- order 0

// Writes the order-0 table of the counts F of n > 0 input bytes at out
// (room FREQ_O0_TABLE_MAX): normalises to T1 = min(next power of two >= n,
// 4096), writes those frequencies, then scales them to 4096, which is what F
// holds on return.  Returns the table length, or 0 on failure.
size_t freq_write_o0(uint8_t *out, uint32_t F[256], uint32_t n);

// An order-0 model as decoders see it: frequencies summing to exactly 4096
// and the start of each symbol's slot range (both 0 for absent symbols).
struct O0Freqs {
    uint16_t freq[256];
    uint16_t start[256];
};

// Reads an order-0 table from in, reading nothing at or beyond `limit`.
// Doubles the counts to 4096 when they sum to less, and validates that they
// fill the 4096 slots exactly.  Returns the bytes consumed, 0 when invalid.
size_t freq_read_o0(const uint8_t *in, const uint8_t *limit, O0Freqs *model);

// Doubles a row of counts (sum `sum` > 0) until it reaches `total`, then fills
// freq/start; false unless the counts then fill exactly `total` slots.  Counts
// above `total` can never fit and are rejected, and no sum or doubling of a
// hostile table can wrap.  Only the m bytes of `members` (increasing) may
// have non-zero counts; every other byte gets frequency and start 0, without
// a visit.  Shared by both orders.
bool freq_scale_row(const uint32_t counts[256], const uint32_t *members, int m, uint64_t sum, uint32_t total,
                    uint16_t freq[256], uint16_t start[256]);

}  // namespace tessaloom
