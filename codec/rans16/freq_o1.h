// Order-1 frequency tables of the 4x16 codec (4-way, 32-way and vector
// kernels share them).
//
// Stream form: one header byte, shift << 4 (shift = 10 or 12, the
// probability precision) with bit 0 set when the body is compressed; then
// either the body, or varint U (body length), varint K and K bytes of a
// 4-way order-0 block that decodes to the U-byte body.  The body is the
// alphabet of the contexts followed by one row per context of the alphabet,
// in increasing order; a row lists, for every member of the same alphabet,
// its frequency in that context as a varint, a zero being written as 0 and a
// byte z saying that the next z members are zero too.  Each row sums to a
// power of two no larger than 2^shift; decoders double it up to 2^shift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rans16/freq.h"
#include "common/symbol_coder.h"

namespace tessaloom {

// Largest body a valid table can have: the alphabet (<= 257 bytes) and 256
// rows of 256 entries of at most 2 bytes each (a frequency <= 4096, or a zero
// run marker of 2 bytes standing for at least one entry).  A compressed table
// claiming a longer body is rejected before anything is allocated for it.
inline constexpr size_t FREQ_O1_BODY_MAX = 257 + 256 * 512;
// Room the encoder needs at the output for the table (header byte + body).
inline constexpr size_t FREQ_O1_TABLE_MAX = 1 + FREQ_O1_BODY_MAX;
// Tables longer than this (header included) are offered for compression.
inline constexpr size_t FREQ_O1_COMPRESS_MIN = 1000;

// Order-1 statistics: F[c][j] counts byte j after byte c, T[c] the row total.
struct O1Counts {
    uint32_t F[256][256];
    uint32_t T[256];
};

// Gathers the statistics of in[0..n) for a kernel with `states` interleaved
// states (4 or 32): the first byte in context 0, every later byte in the
// context of the byte before it, one more context-0 count for the first byte
// of each of the other states' streams (positions k * (n / states)), and one
// more on the row total of the last byte.  Inputs over FREQ_PAIR_COUNT_MIN
// bytes use a second table (scratch from malloc) to break store chains.
void freq_count_o1(const uint8_t *in, uint32_t n, int states, O1Counts *counts);
// The same counts, but only the rows F[c] with T[c] > 0 are sure to be
// written (the others, which would hold only zeros, may be left as they
// were): what the table writer reads, without clearing 256 KB for a small
// input.
void freq_count_o1_rows(const uint8_t *in, uint32_t n, int states, O1Counts *counts);

// The rows of the counts as their non-zero entries: members[0..m) are the
// bytes with T > 0 (increasing), and for every such context c the indices
// at[c][0..n[c]) into members of the entries F[c][members[i]] > 0, in
// increasing order (only members can follow a context).
struct O1RowLists {
    uint32_t members[256];
    int m;
    uint16_t n[256];
    uint8_t at[256][256];
};
void o1_list_rows(const uint32_t T[256], const uint32_t (*F)[256], O1RowLists *lists);

// Chooses the precision (10 or 12) from the counts (and their lists) and
// fills the target row total of every context with T[c] > 0 (powers of two,
// at most 4096).
int o1_choose_shift(const uint32_t T[256], const uint32_t (*F)[256], const O1RowLists &lists,
                    uint32_t target[256]);

// Writes the order-1 table of in[0..n) (n >= 1) at out (room
// FREQ_O1_TABLE_MAX) and fills coders[c * 256 + j] for every pair that
// occurs (other records untouched).  Returns the precision (10 or 12) with
// *table_len set, or 0 on failure (allocation, normalisation).
int freq_write_o1(const uint8_t *in, uint32_t n, int states, uint8_t *out, size_t *table_len,
                  SymbolCoder *coders);

// The encoder's 256 x 256 records (release with free()), left uninitialised:
// freq_write_o1 fills the record of every pair that occurs, and an encoder
// reads no other, so the 1 MB need no clearing per call.
inline SymbolCoder *o1_coders_alloc() {
    return static_cast<SymbolCoder *>(std::malloc(256 * 256 * sizeof(SymbolCoder)));
}

// Given a complete table of len bytes at out (header byte, body), replaces
// the body by varint U, varint K and the K bytes of its 4-way order-0 block
// when the table is longer than FREQ_O1_COMPRESS_MIN and than K + 6, and
// sets bit 0 of the header.  Returns the table's new length.
size_t freq_o1_compress_body(uint8_t *out, size_t len);

// An order-1 model as decoders see it.  Every entry is defined: pairs the
// table does not list, and whole contexts without slots, are zero.
struct FreqStart {
    uint16_t freq;   // frequency out of 2^shift (1 .. 4096), 0 if absent
    uint16_t start;  // first slot of the symbol's range
};
struct O1Freqs {
    FreqStart fs[256][256];   // [context][symbol]
    uint8_t has_slots[256];   // the context's row fills 2^shift slots
    uint32_t shift;           // 10 or 12
};

// Reads an order-1 table from the block in[0..in_size), never outside it.
// The precision nibble must be 10 or 12.  Returns the offset at which the
// kernel's coded data begin (after the table, or after the K compressed
// bytes), or 0 when the table is invalid or undecodable.
size_t freq_read_o1(const uint8_t *in, size_t in_size, O1Freqs *model);

// A row with slots as the symbols it lists: sym[0..n) increasing, with
// frequencies freq[i] > 0 out of 2^shift that sum to 2^shift (a symbol's
// start is the sum of the frequencies before it).
struct O1Row {
    int n;
    uint8_t sym[256];
    uint16_t freq[256];
};

// The same reading without a model: each context's row goes to
// sink(arg, context, row) as soon as it is read, in increasing context
// order, with row null for a context without slots.  The header's precision
// must be `shift` (10 or 12), else nothing is read.  A sink may see rows of
// a table that later proves invalid (result 0).
using O1RowSink = void (*)(void *arg, int context, const O1Row *row);
size_t freq_read_o1_rows(const uint8_t *in, size_t in_size, uint32_t shift, O1RowSink sink, void *arg);

}  // namespace tessaloom
