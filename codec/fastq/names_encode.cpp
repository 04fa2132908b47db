// Encoder of the read-name stream (docs/formats/fastq-names.md).
//
// Read this first.  Each name is cut into tokens (names_tokens.h); token p
// is compared with token p of the name before it and becomes one type byte
// in position p's type column, plus, unless it repeats, its value in the
// column of its kind at p.  All names are tokenised first, then each column
// is coded by the smallest of the codecs (names_columns.cpp).  When the
// token columns come out larger than the names stored as they are (or the
// output is too short for them), the names are stored instead, so the
// stream never exceeds names_bound().
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"
#include "fastq/names.h"
#include "fastq/names_columns.h"
#include "fastq/names_tokens.h"

namespace tessaloom::fastq {

namespace {

struct Columns {
    ByteColumn at[NAMES_MAX_TOKENS][POSITION_COLUMNS];
    // The same position's type and number columns written with two-byte
    // deltas wherever they fit (`at` holds them with whole numbers there):
    // sorted coordinates step by much less than their value and code
    // shorter as deltas, random values (read numbers, unsorted coordinates)
    // only land within 65535 of their predecessor by chance, and as deltas
    // would split one column's statistics in two.  Both are coded, the
    // shorter kept.
    ByteColumn wide[NAMES_MAX_TOKENS][NUMBER_COLUMNS];
    bool has_wide[NAMES_MAX_TOKENS];
    ByteColumn rest[REST_COLUMNS];
    ByteColumn refs;
    unsigned positions = 0;  // positions that hold a type byte

    void put_type(unsigned p, uint8_t type) {
        at[p][COL_TYPE].put(type);
        wide[p][COL_TYPE].put(type);
    }
    bool failed() const {
        for (unsigned p = 0; p < NAMES_MAX_TOKENS; ++p) {
            for (const ByteColumn &c : at[p])
                if (c.failed) return true;
            for (const ByteColumn &c : wide[p])
                if (c.failed) return true;
        }
        return rest[0].failed || rest[1].failed || refs.failed;
    }
    void release() {
        for (unsigned p = 0; p < NAMES_MAX_TOKENS; ++p) {
            for (ByteColumn &c : at[p]) c.release();
            for (ByteColumn &c : wide[p]) c.release();
        }
        for (ByteColumn &c : rest) c.release();
        refs.release();
    }
};

void put_u32(ByteColumn &c, uint32_t v) {
    if (uint8_t *d = c.reserve(4)) {
        d[0] = uint8_t(v >> 24);
        d[1] = uint8_t(v >> 16);
        d[2] = uint8_t(v >> 8);
        d[3] = uint8_t(v);
        c.size += 4;
    }
}

// Appends a name, cut into cur[0..k), to the columns, comparing it with
// the tokens ref[0..ref_count) of its reference name.
void add_name(Columns &cols, const uint8_t *text, const Token *cur, unsigned k, const Token *ref,
              unsigned ref_count) {
    for (unsigned p = 0; p < k; ++p) {
        const Token &t = cur[p];
        const uint8_t *tok = text + t.offset;
        ByteColumn *col = cols.at[p];
        if (p < ref_count && ref[p].length == t.length && same_bytes(text + ref[p].offset, tok, t.length)) {
            cols.put_type(p, TOK_MATCH);
        } else if (p == NAMES_REST_POSITION) {
            cols.put_type(p, TOK_REST);
            ByteColumn &lengths = cols.rest[COL_REST_LENGTH], &bytes = cols.rest[COL_REST_TEXT];
            if (uint8_t *d = lengths.reserve(VARINT_MAX_BYTES))
                lengths.size += size_t(varint_put_u32(d, nullptr, t.length));
            if (uint8_t *d = bytes.reserve(t.length)) {
                std::memcpy(d, tok, t.length);
                bytes.size += t.length;
            }
        } else if (t.number) {
            const bool above = p < ref_count && ref[p].number && t.value > ref[p].value;
            const uint32_t d = t.value - ref[p].value;  // meaningful when above
            if (above && d < 256) {
                cols.put_type(p, TOK_DELTA);
                col[COL_DELTA].put(uint8_t(d));
            } else {
                col[COL_TYPE].put(TOK_NUM);
                put_u32(col[COL_NUM], t.value);
                ByteColumn *w = cols.wide[p];
                if (above && d < 65536) {
                    w[COL_TYPE].put(TOK_DELTA2);
                    w[COL_DELTA2].put(uint8_t(d >> 8));
                    w[COL_DELTA2].put(uint8_t(d));
                    cols.has_wide[p] = true;
                } else {
                    w[COL_TYPE].put(TOK_NUM);
                    put_u32(w[COL_NUM], t.value);
                }
            }
        } else if (char_class(tok[0]) == CLASS_OTHER) {
            cols.put_type(p, TOK_CHAR);
            col[COL_CHAR].put(tok[0]);
        } else {
            cols.put_type(p, TOK_ALPHA);
            if (uint8_t *d = col[COL_ALPHA].reserve(size_t(t.length) + 1)) {
                std::memcpy(d, tok, t.length);
                d[t.length] = 0;
                col[COL_ALPHA].size += size_t(t.length) + 1;
            }
        }
    }
    unsigned used = k;
    if (k < NAMES_MAX_TOKENS) cols.put_type(used++, TOK_END);
    if (used > cols.positions) cols.positions = used;
}

// Earlier names by the bytes before their last token: a name whose
// leading part repeats an earlier name's (the same read's other mate, a
// name written twice) is compared with that name rather than with the one
// before it.  Open addressing over a power-of-two table of name numbers
// plus one (0: empty), each key checked byte for byte.
struct NameIndex {
    uint32_t *slots = nullptr;
    size_t mask = 0;

    bool init(size_t count) {
        size_t size = 16;
        while (size < 2 * count) size *= 2;
        slots = static_cast<uint32_t *>(std::calloc(size, sizeof(uint32_t)));
        mask = size - 1;
        return slots != nullptr;
    }
    void release() { std::free(slots); }
};

uint64_t key_hash(const uint8_t *s, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    for (; i < n; ++i) h = (h ^ s[i]) * 0x100000001B3u;
    return h ^ (h >> 29);
}

// The earlier name whose key (the text before its last token) is the
// given one, or -1; records name i as the latest holder of the key.
long find_and_record(NameIndex &index, const uint8_t *text, const size_t *starts, const uint32_t *key_lengths,
                     size_t i) {
    const uint8_t *key = text + starts[i];
    const size_t n = key_lengths[i];
    size_t slot = size_t(key_hash(key, n)) & index.mask;
    for (;; slot = (slot + 1) & index.mask) {
        const uint32_t e = index.slots[slot];
        if (e == 0) {
            index.slots[slot] = uint32_t(i + 1);
            return -1;
        }
        const size_t j = e - 1;
        if (key_lengths[j] == n && std::memcmp(text + starts[j], key, n) == 0) {
            index.slots[slot] = uint32_t(i + 1);
            return long(j);
        }
    }
}

size_t stored_size(size_t text_size, const uint32_t *lengths, size_t count) {
    size_t s = 2 + text_size;
    for (size_t i = 0; i < count; ++i) s += size_t(varint_size_u32(lengths[i]));
    return s;
}

size_t encode_stored(const uint8_t *text, size_t text_size, const uint32_t *lengths, size_t count,
                     uint8_t *out, size_t cap) {
    if (stored_size(text_size, lengths, count) > cap) return 0;
    uint8_t *p = out;
    *p++ = NAMES_VERSION;
    *p++ = NAMES_STORED;
    for (size_t i = 0; i < count; ++i) p += varint_put_u32(p, nullptr, lengths[i]);
    if (text_size) std::memcpy(p, text, text_size);
    return size_t(p - out) + text_size;
}

ColumnHint hint_of(unsigned k) {
    return k == COL_NUM ? HINT_U32 : k == COL_DELTA2 ? HINT_U16 : HINT_BYTES;
}

// Columns c[0..n) (column k of a position being c[k]) written at
// out[0..cap) one after the other; their length, or 0 when they do not fit.
size_t write_group(const ByteColumn *const *c, unsigned first, unsigned n, ColumnScratch &scratch, uint8_t *out,
                   size_t cap) {
    size_t w = 0;
    for (unsigned k = 0; k < n; ++k) {
        const size_t got = write_column(c[k]->data, c[k]->size, hint_of(first + k), scratch, out + w, cap - w);
        if (got == 0) return 0;
        w += got;
    }
    return w;
}

// Order-0 entropy in bits of the number columns c[0..NUMBER_COLUMNS), each
// byte lane of a 4- or 2-byte value counted apart (as the striped coder
// codes them): the measure by which a position's numbers are written whole
// or as two-byte deltas.  Coding both ways and keeping the shorter would
// cost a second coding of the largest columns; the estimate picks the
// same way on the corpus names.
double number_columns_bits(const ByteColumn *const *c) {
    double bits = 0;
    for (unsigned k = 0; k < NUMBER_COLUMNS; ++k) {
        const unsigned lanes = k == COL_NUM ? 4 : k == COL_DELTA2 ? 2 : 1;
        const ByteColumn &col = *c[k];
        for (unsigned lane = 0; lane < lanes; ++lane) {
            uint32_t counts[256] = {};
            size_t n = 0;
            for (size_t i = lane; i < col.size; i += lanes, ++n) ++counts[col.data[i]];
            for (uint32_t f : counts)
                if (f) bits -= double(f) * std::log2(double(f) / double(n));
        }
    }
    return bits;
}

// Position p's columns at out[0..cap): its number columns whole or with
// two-byte deltas, whichever the estimate finds shorter, then the others.
size_t write_position(const Columns &cols, unsigned p, ColumnScratch &scratch, uint8_t *out, size_t cap) {
    const ByteColumn *at[POSITION_COLUMNS], *wide[NUMBER_COLUMNS];
    for (unsigned k = 0; k < POSITION_COLUMNS; ++k) at[k] = &cols.at[p][k];
    for (unsigned k = 0; k < NUMBER_COLUMNS; ++k) wide[k] = &cols.wide[p][k];
    const bool use_wide = cols.has_wide[p] && number_columns_bits(wide) < number_columns_bits(at);
    const size_t w = write_group(use_wide ? wide : at, 0, NUMBER_COLUMNS, scratch, out, cap);
    if (w == 0) return 0;
    const size_t rest =
        write_group(at + NUMBER_COLUMNS, NUMBER_COLUMNS, POSITION_COLUMNS - NUMBER_COLUMNS, scratch, out + w, cap - w);
    return rest ? w + rest : 0;
}

// The token columns written at out[0..cap); 0 when they do not fit.
size_t write_columns(const Columns &cols, uint8_t *out, size_t cap) {
    size_t longest = cols.refs.size;
    for (unsigned p = 0; p < cols.positions; ++p) {
        for (const ByteColumn &c : cols.at[p])
            if (c.size > longest) longest = c.size;
        for (const ByteColumn &c : cols.wide[p])
            if (c.size > longest) longest = c.size;
    }
    for (const ByteColumn &c : cols.rest)
        if (c.size > longest) longest = c.size;
    ColumnScratch scratch;
    if (!scratch.init(longest) || cap < 3) {
        scratch.release();
        return 0;
    }
    size_t w = 0;
    out[w++] = NAMES_VERSION;
    out[w++] = NAMES_TOKENISED;
    out[w++] = uint8_t(cols.positions);
    size_t got = write_column(cols.refs.data, cols.refs.size, HINT_U32, scratch, out + w, cap - w);
    bool ok = got != 0;
    w += got;
    for (unsigned p = 0; p < cols.positions && ok; ++p) {
        got = write_position(cols, p, scratch, out + w, cap - w);
        ok = got != 0;
        w += got;
    }
    if (cols.positions == NAMES_MAX_TOKENS) {
        const ByteColumn *rest[REST_COLUMNS] = {&cols.rest[0], &cols.rest[1]};
        for (unsigned k = 0; k < REST_COLUMNS && ok; ++k) {
            got = write_column(rest[k]->data, rest[k]->size, HINT_BYTES, scratch, out + w, cap - w);
            ok = got != 0;
            w += got;
        }
    }
    scratch.release();
    return ok ? w : 0;
}

}  // namespace

size_t names_bound(size_t text_size, size_t count) { return 2 + text_size + count * VARINT_MAX_BYTES; }

size_t encode_names(const uint8_t *text, const uint32_t *lengths, size_t count, uint8_t *out, size_t cap) {
    size_t text_size = 0;
    for (size_t i = 0; i < count; ++i) text_size += lengths[i];
    const size_t stored = stored_size(text_size, lengths, count);

    // All zero bytes is the empty state of every column.
    Columns *cols = static_cast<Columns *>(std::calloc(1, sizeof(Columns)));
    size_t *starts = static_cast<size_t *>(alloc_bytes(uint64_t(count) * sizeof(size_t)));
    uint32_t *key_lengths = static_cast<uint32_t *>(alloc_bytes(uint64_t(count) * sizeof(uint32_t)));
    NameIndex index;
    size_t w = 0;
    if (cols && starts && key_lengths && count < UINT32_MAX && index.init(count)) {
        Token tokens[2][NAMES_MAX_TOKENS], ref_tokens[NAMES_MAX_TOKENS];
        unsigned counts[2] = {0, 0};
        size_t start = 0;
        for (size_t i = 0; i < count; ++i) {
            Token *cur = tokens[i & 1], *prev = tokens[~i & 1];
            const unsigned k = tokenise_name(text, start, lengths[i], cur);
            counts[i & 1] = k;
            starts[i] = start;
            key_lengths[i] = k >= 2 ? uint32_t(cur[k - 1].offset - start) : 0;
            const long j = k >= 2 ? find_and_record(index, text, starts, key_lengths, i) : -1;
            if (j >= 0 && size_t(j) + 1 < i && lengths[j] <= NAMES_REF_MAX_LENGTH) {
                put_u32(cols->refs, uint32_t(i - 1 - size_t(j)));
                const unsigned rk = tokenise_name(text, starts[j], lengths[j], ref_tokens);
                add_name(*cols, text, cur, k, ref_tokens, rk);
            } else {
                put_u32(cols->refs, 0);
                add_name(*cols, text, cur, k, prev, i ? counts[~i & 1] : 0);
            }
            start += lengths[i];
        }
        if (!cols->failed()) {
            // Columns only pay when shorter than the stored names.
            const size_t room = cap < stored ? cap : stored - 1;
            w = write_columns(*cols, out, room);
        }
    }
    if (cols) cols->release();
    std::free(cols);
    std::free(starts);
    std::free(key_lengths);
    index.release();
    return w ? w : encode_stored(text, text_size, lengths, count, out, cap);
}

}  // namespace tessaloom::fastq
