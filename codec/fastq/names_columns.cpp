// Column coding of the read-name stream: the choice among the library's
// codecs, and the checked reading back.
#include "fastq/names_columns.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/alloc.h"
#include "common/varint.h"
#include "tessaloom/range.h"
#include "tessaloom/rans16.h"

namespace tessaloom::fastq {

// ------------------------------------------------------------- buffers

uint8_t *ByteColumn::grow(size_t n) {
    if (failed) return nullptr;
    size_t want = cap ? cap : 256;
    while (want - size < n) {
        if (want > SIZE_MAX / 2) {
            failed = true;
            return nullptr;
        }
        want *= 2;
    }
    void *p = std::realloc(data, want);
    if (!p) {
        failed = true;
        return nullptr;
    }
    data = static_cast<uint8_t *>(p);
    cap = want;
    return data + size;
}

void ByteColumn::release() {
    std::free(data);
    *this = ByteColumn{};
}

void ColumnScratch::release() {
    std::free(trial);
    std::free(best);
    *this = ColumnScratch{};
}

// ------------------------------------------------------------- encoding

namespace {

// The coders a column tries, each with its flags word.  The decoded length
// is never stored in a coded stream (FLAG_NOSIZE): the column gives it.
struct Candidate {
    uint8_t method;
    int flags;
};

// Measured on Illumina, SRA and nanopore names: the adaptive coder at
// order 0 or 1 wins nearly every column (the static rANS tables cost more
// than these short columns save), its run-length models win columns of
// long runs, and numbers code best as 4 striped byte columns.
constexpr Candidate BYTE_CANDIDATES[] = {
    {COLUMN_RANGE, FLAG_NOSIZE | 0},
    {COLUMN_RANGE, FLAG_NOSIZE | 1},
    {COLUMN_RANGE, FLAG_NOSIZE | FLAG_RLE | 1},
};

constexpr Candidate U32_CANDIDATES[] = {
    {COLUMN_RANGE, FLAG_NOSIZE | FLAG_STRIPE | TESSALOOM_STRIPES(4) | 1},
};

constexpr Candidate U16_CANDIDATES[] = {
    {COLUMN_RANGE, FLAG_NOSIZE | FLAG_STRIPE | TESSALOOM_STRIPES(2) | 1},
    {COLUMN_RANGE, FLAG_NOSIZE | 1},
};

// A column whose most frequent byte fills all but 1/RUN_COLUMN_SHARE of it
// (type columns where nearly every name repeats its predecessor) goes to
// the run-length coder alone: it codes such a column in a few bytes, and
// at several times the speed of the others.
constexpr size_t RUN_COLUMN_SHARE = 64;
constexpr Candidate RUN_CANDIDATE = {COLUMN_RANGE, FLAG_NOSIZE | FLAG_RLE | 0};

// Codes raw[0..n) into buf[0..cap) with one candidate; the coded length,
// or 0 when it does not fit in cap bytes.
size_t try_candidate(const Candidate &c, const uint8_t *raw, uint32_t n, uint8_t *buf, size_t cap) {
    uint32_t size = uint32_t(cap > UINT32_MAX ? UINT32_MAX : cap);
    const uint8_t *r = c.method == COLUMN_RANS16 ? rans16_compress_into(raw, n, buf, &size, c.flags)
                                                 : range_compress_into(raw, n, buf, &size, c.flags);
    return r ? size : 0;
}

// Occurrences of the most frequent byte of raw[0..n).
size_t top_count(const uint8_t *raw, size_t n) {
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][raw[i]];
        ++counts[1][raw[i + 1]];
        ++counts[2][raw[i + 2]];
        ++counts[3][raw[i + 3]];
    }
    for (; i < n; ++i) ++counts[0][raw[i]];
    size_t top = 0;
    for (unsigned c = 0; c < 256; ++c) {
        const size_t k = size_t(counts[0][c]) + counts[1][c] + counts[2][c] + counts[3][c];
        if (k > top) top = k;
    }
    return top;
}

}  // namespace

// The codecs refuse a capacity below their bound even where the stream
// would fit, so each trial buffer holds the largest bound of any candidate.
bool ColumnScratch::init(size_t longest) {
    if (longest > UINT32_MAX) return false;
    uint64_t room = longest;
    auto widen = [&](const Candidate &c) {
        const uint64_t a = rans16_compress_bound(uint32_t(longest), c.flags);
        const int64_t b = range_compress_bound(uint32_t(longest), c.flags);
        if (a > room) room = a;
        if (b > 0 && uint64_t(b) > room) room = uint64_t(b);
    };
    for (const Candidate &c : U32_CANDIDATES) widen(c);
    for (const Candidate &c : U16_CANDIDATES) widen(c);
    for (const Candidate &c : BYTE_CANDIDATES) widen(c);
    widen(RUN_CANDIDATE);
    cap = size_t(room);
    trial = static_cast<uint8_t *>(alloc_bytes(room));
    best = static_cast<uint8_t *>(alloc_bytes(room));
    return trial && best;
}

size_t write_column(const uint8_t *raw, size_t n, ColumnHint hint, ColumnScratch &scratch, uint8_t *out,
                    size_t cap) {
    uint8_t *p = out, *const end = out + cap;
    int k = varint_put_u32(p, end, uint32_t(n));
    if (k == 0 || n > UINT32_MAX) return 0;
    p += k;
    if (n == 0) return size_t(p - out);
    if (p == end) return 0;
    const size_t top = top_count(raw, n);
    if (top == n) {
        if (end - p < 2) return 0;
        *p++ = COLUMN_CONST;
        *p++ = raw[0];
        return size_t(p - out);
    }
    // Keep the smallest coded stream, if smaller than the bytes themselves.
    uint8_t best_method = COLUMN_RAW;
    size_t best_size = n;
    const Candidate *list = BYTE_CANDIDATES;
    size_t count = std::size(BYTE_CANDIDATES);
    if (hint == HINT_U32) list = U32_CANDIDATES, count = std::size(U32_CANDIDATES);
    if (hint == HINT_U16) list = U16_CANDIDATES, count = std::size(U16_CANDIDATES);
    if (n - top <= n / RUN_COLUMN_SHARE) {
        list = &RUN_CANDIDATE;
        count = 1;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t got = try_candidate(list[i], raw, uint32_t(n), scratch.trial, scratch.cap);
        if (got == 0 || got >= best_size) continue;
        best_method = list[i].method;
        best_size = got;
        uint8_t *t = scratch.trial;
        scratch.trial = scratch.best;
        scratch.best = t;
    }
    if (p == end) return 0;
    *p++ = best_method;
    if (best_method == COLUMN_RAW) {
        if (size_t(end - p) < n) return 0;
        std::memcpy(p, raw, n);
        return size_t(p - out) + n;
    }
    k = varint_put_u32(p, end, uint32_t(best_size));
    if (k == 0) return 0;
    p += k;
    if (size_t(end - p) < best_size) return 0;
    std::memcpy(p, scratch.best, best_size);
    return size_t(p - out) + best_size;
}

// ------------------------------------------------------------- decoding

bool read_column_ref(const uint8_t **pp, const uint8_t *end, size_t max_length, ColumnRef *col) {
    const uint8_t *p = *pp;
    uint32_t length;
    int k = varint_get_u32(p, end, &length);
    if (k == 0 || (p[k - 1] & 0x80) || length > max_length) return false;
    p += k;
    *col = ColumnRef{};
    col->length = length;
    if (length == 0) {
        *pp = p;
        return true;
    }
    if (p == end) return false;
    col->method = *p++;
    size_t src_size;
    switch (col->method) {
    case COLUMN_RAW:
        src_size = length;
        break;
    case COLUMN_CONST:
        src_size = 1;
        break;
    case COLUMN_RANGE:
    case COLUMN_RANS16: {
        uint32_t coded;
        k = varint_get_u32(p, end, &coded);
        if (k == 0 || (p[k - 1] & 0x80) || coded == 0) return false;
        p += k;
        src_size = coded;
        break;
    }
    default:
        return false;
    }
    if (size_t(end - p) < src_size) return false;
    col->src = p;
    col->src_size = src_size;
    *pp = p + src_size;
    return true;
}

bool decode_column(const ColumnRef &col, uint8_t *dst) {
    switch (col.method) {
    case COLUMN_RAW:
        if (col.length) std::memcpy(dst, col.src, col.length);
        return true;
    case COLUMN_CONST:
        std::memset(dst, col.src[0], col.length);
        return true;
    default: {
        if (col.length == 0) return true;
        // The encoder never asks for the external coder: refusing such a
        // stream here keeps the arithmetic decoder from reporting it on
        // standard error.
        if (col.method == COLUMN_RANGE && (col.src[0] & FLAG_EXT)) return false;
        uint32_t size = uint32_t(col.length);
        const uint32_t in_size = uint32_t(col.src_size);
        const uint8_t *r = col.method == COLUMN_RANS16 ? rans16_uncompress_into(col.src, in_size, dst, &size)
                                                       : range_uncompress_into(col.src, in_size, dst, &size);
        return r && size == col.length;
    }
    }
}

}  // namespace tessaloom::fastq
