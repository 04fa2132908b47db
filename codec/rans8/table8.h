// Frequency tables of the 4x8 codec, shared with the early 32-way codec of
// rans32_bench: the byte layout of a table, the byte and pair histograms, and
// the filling of the encoder's SymbolCoder records.
//
// Table layout.  A table lists every value (symbol or, in an order-1 context
// list, context) whose frequency is non-zero, in increasing order:
//   - the first entry always starts with its value byte;
//   - a later value s has its byte written unless a run announced earlier
//     covers it; when the byte is written and s - 1 is listed too, a run byte
//     follows: the number of listed values directly after s (s+1, s+2, ...),
//     which are then listed without bytes of their own;
//   - each symbol entry carries its frequency f: one byte when f < 128, else
//     the two bytes 0x80 | (f >> 8), f & 0xFF (15 bits);
//   - a value byte 0 after the first entry ends the table.
// A reader knows a run byte follows when a value byte equals the previous
// value + 1: a written byte directly after a listed value only happens when a
// run starts there, because a run always covers every listed successor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/symbol_coder.h"

namespace tessaloom {

// How a codec fills its SymbolCoder records: probability scale 2^scale_bits
// and renormalisation threshold (f << (31 - scale_bits)) - limit_adjust (the
// 4x8 codec renormalises while x >= f << 19; the 32-way codec stores the
// threshold less one and renormalises while x is greater).
struct CoderRule {
    unsigned scale_bits;
    uint32_t limit_adjust;
};

// Fills the record of a symbol with frequency f (1 <= f < 2^scale_bits) and
// cumulative frequency c: the shared reciprocal record of
// common/symbol_coder.h, with this rule's threshold.
void table8_fill_coder(SymbolCoder *sc, uint32_t f, uint32_t c, const CoderRule &rule);

// Writes the order-0 table of F (values with F[s] != 0, terminating 0 byte)
// at p and returns the end.  When coders is not null, also fills coders[s]
// for each listed s with cumulative frequencies in increasing symbol order.
// At most 1 + 256 * 3 + 1 bytes are written.
uint8_t *table8_write(uint8_t *p, const uint32_t F[256], SymbolCoder *coders, const CoderRule &rule);

// Writes the value byte and run byte (as needed) that introduce the entry of
// listed value s; `listed` marks the listed values by non-zero entries and
// *run carries the pending run between calls (start at 0).
uint8_t *table8_put_entry(uint8_t *p, int s, const uint32_t listed[256], int *run);

// Writes frequency f (< 2^15) in one or two bytes.
uint8_t *table8_put_freq(uint8_t *p, uint32_t f);

// A position inside a table being read; every byte read lies below `end`.
struct Table8Cursor {
    const uint8_t *p;
    const uint8_t *end;
};

// The state of one list being read (a symbol table or a context list).
struct Table8List {
    int last = -1;  // previous listed value, -1 before the first entry
    int run = 0;    // listed values still due from the last run byte
};

enum { TABLE8_END = -1, TABLE8_BAD = -2 };

// The next listed value (0..255), TABLE8_END at the terminating byte, or
// TABLE8_BAD when a byte lies at or past the end or a run would pass 255.
int table8_next(Table8Cursor *cur, Table8List *list);

// Reads one frequency (0..0x7FFF), or returns -1 when it lies past the end.
int table8_get_freq(Table8Cursor *cur);

// Byte histogram: F[v] = number of bytes equal to v (F is overwritten).
void table8_count_bytes(const uint8_t *in, size_t n, uint32_t F[256]);

// Pair histogram: F[in[i-1]][in[i]] += 1 for every i from 1 to n - 1 (F is
// added to, not cleared).
void table8_count_pairs(const uint8_t *in, size_t n, uint32_t (*F)[256]);

}  // namespace tessaloom
