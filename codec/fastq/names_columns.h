// One column of the read-name stream: its bytes, coded by whichever of the
// library's codecs makes them smallest.
//
// A column is written as
//   varint  length of its bytes (0: nothing follows)
//   byte    method (ColumnMethod)
//   then    COLUMN_RAW:    the bytes
//           COLUMN_CONST:  the one byte they all are
//           COLUMN_RANGE,
//           COLUMN_RANS16: varint coded length, then a stream of that codec
//                          (its own flags byte first; asked for with
//                          FLAG_NOSIZE, as the column gives the length)
#pragma once

#include <cstddef>
#include <cstdint>

#include "fastq/names_format.h"

namespace tessaloom::fastq {

// A growing byte array for the encoder's columns (malloc'd; realloc'd by
// doubling).  A failed allocation sets `failed` and drops later bytes, so
// the hot path tests one pointer and the encoder checks once at the end.
struct ByteColumn {
    uint8_t *data = nullptr;
    size_t size = 0;
    size_t cap = 0;
    bool failed = false;

    // Room for n more bytes at data + size; null (and failed) when short.
    uint8_t *reserve(size_t n) {
        if (cap - size >= n) return data + size;
        return grow(n);
    }
    void put(uint8_t b) {
        uint8_t *p = reserve(1);
        if (p) {
            *p = b;
            ++size;
        }
    }
    void release();

private:
    uint8_t *grow(size_t n);
};

// What a column holds: bytes, or big-endian values of 4 or 2 bytes, best
// coded as that many striped byte columns.
enum ColumnHint : uint8_t { HINT_BYTES = 0, HINT_U32 = 1, HINT_U16 = 2 };

// Scratch of the column encoder: two buffers of `cap` bytes each, enough
// for the longest column it is given.
struct ColumnScratch {
    uint8_t *trial = nullptr;
    uint8_t *best = nullptr;
    size_t cap = 0;
    bool init(size_t longest);
    void release();
};

// Writes the column of bytes raw[0..n) at out, of which cap bytes may be
// written.  Returns the bytes written (at least 1), or 0 when they do not
// fit.
size_t write_column(const uint8_t *raw, size_t n, ColumnHint hint, ColumnScratch &scratch, uint8_t *out,
                    size_t cap);

// A column as read from the stream, before its bytes are decoded.
struct ColumnRef {
    size_t length = 0;  // decoded bytes
    uint8_t method = COLUMN_RAW;
    const uint8_t *src = nullptr;  // raw bytes, the constant byte or the coded stream
    size_t src_size = 0;
};

// Reads a column's header at *p (no byte at or past end), with at most
// max_length decoded bytes; moves *p past the column.  False when the
// header is cut, names no method, or announces more than max_length bytes.
bool read_column_ref(const uint8_t **p, const uint8_t *end, size_t max_length, ColumnRef *col);

// Decodes the column into dst[0..col.length).  False when its coded bytes
// do not give exactly that many.
bool decode_column(const ColumnRef &col, uint8_t *dst);

}  // namespace tessaloom::fastq
