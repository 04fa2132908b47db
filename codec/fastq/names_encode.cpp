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
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "fastq/names.h"
#include "fastq/names_columns.h"
#include "fastq/names_tokens.h"

namespace tessaloom::fastq {

namespace {

// A token of the previous name: its bytes (in the caller's text) and, for
// a number, its value.
struct PrevToken {
    const uint8_t *bytes;
    uint32_t length;
    uint32_t value;
    bool number;
};

struct Columns {
    ByteColumn at[NAMES_MAX_TOKENS][POSITION_COLUMNS];
    ByteColumn rest[REST_COLUMNS];
    unsigned positions = 0;  // positions that hold a type byte

    bool failed() const {
        for (const auto &row : at)
            for (const ByteColumn &c : row)
                if (c.failed) return true;
        return rest[0].failed || rest[1].failed;
    }
    void release() {
        for (auto &row : at)
            for (ByteColumn &c : row) c.release();
        for (ByteColumn &c : rest) c.release();
    }
};

inline bool same_bytes(const PrevToken &t, const uint8_t *s, size_t n) {
    return t.length == n && std::memcmp(t.bytes, s, n) == 0;
}

// Appends the name s[0..n) to the columns, against prev[0..*prev_count),
// which it then replaces by this name's tokens.
void add_name(Columns &cols, const uint8_t *s, size_t n, PrevToken *prev, unsigned *prev_count) {
    const unsigned before = *prev_count;
    unsigned p = 0;
    size_t i = 0;
    for (; i < n && p < NAMES_REST_POSITION; ++p) {
        const size_t len = token_length(s + i, n - i);
        const uint8_t *tok = s + i;
        i += len;
        ByteColumn *col = cols.at[p];
        PrevToken cur{tok, uint32_t(len), 0, false};
        cur.number = number_token(tok, len, &cur.value);
        if (p < before && same_bytes(prev[p], tok, len)) {
            col[COL_TYPE].put(TOK_MATCH);
        } else if (cur.number) {
            if (p < before && prev[p].number && cur.value > prev[p].value && cur.value - prev[p].value < 256) {
                col[COL_TYPE].put(TOK_DELTA);
                col[COL_DELTA].put(uint8_t(cur.value - prev[p].value));
            } else {
                col[COL_TYPE].put(TOK_NUM);
                if (uint8_t *d = col[COL_NUM].reserve(4)) {
                    d[0] = uint8_t(cur.value >> 24);
                    d[1] = uint8_t(cur.value >> 16);
                    d[2] = uint8_t(cur.value >> 8);
                    d[3] = uint8_t(cur.value);
                    col[COL_NUM].size += 4;
                }
            }
        } else if (char_class(tok[0]) == CLASS_OTHER) {
            col[COL_TYPE].put(TOK_CHAR);
            col[COL_CHAR].put(tok[0]);
        } else {
            col[COL_TYPE].put(TOK_ALPHA);
            if (uint8_t *d = col[COL_ALPHA].reserve(len + 1)) {
                std::memcpy(d, tok, len);
                d[len] = 0;
                col[COL_ALPHA].size += len + 1;
            }
        }
        prev[p] = cur;
    }
    if (i < n) {
        // p == NAMES_REST_POSITION: the rest of the name is one token.
        const uint8_t *tok = s + i;
        const size_t len = n - i;
        ByteColumn *col = cols.at[p];
        if (p < before && same_bytes(prev[p], tok, len)) {
            col[COL_TYPE].put(TOK_MATCH);
        } else {
            col[COL_TYPE].put(TOK_REST);
            if (uint8_t *d = cols.rest[COL_REST_LENGTH].reserve(VARINT_MAX_BYTES))
                cols.rest[COL_REST_LENGTH].size += size_t(varint_put_u32(d, nullptr, uint32_t(len)));
            if (uint8_t *d = cols.rest[COL_REST_TEXT].reserve(len)) {
                std::memcpy(d, tok, len);
                cols.rest[COL_REST_TEXT].size += len;
            }
        }
        prev[p] = PrevToken{tok, uint32_t(len), 0, false};
        ++p;
        *prev_count = p;
    } else {
        cols.at[p][COL_TYPE].put(TOK_END);
        *prev_count = p;
        ++p;
    }
    if (p > cols.positions) cols.positions = p;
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

// The token columns written at out[0..cap); 0 when they do not fit.
size_t write_columns(const Columns &cols, uint8_t *out, size_t cap) {
    size_t longest = 0;
    for (unsigned p = 0; p < cols.positions; ++p)
        for (const ByteColumn &c : cols.at[p])
            if (c.size > longest) longest = c.size;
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
    bool ok = true;
    for (unsigned p = 0; p < cols.positions && ok; ++p) {
        for (unsigned k = 0; k < POSITION_COLUMNS && ok; ++k) {
            const ByteColumn &c = cols.at[p][k];
            const size_t got = write_column(c.data, c.size, k == COL_NUM ? HINT_U32 : HINT_BYTES, scratch,
                                            out + w, cap - w);
            ok = got != 0;
            w += got;
        }
    }
    if (cols.positions == NAMES_MAX_TOKENS) {
        for (unsigned k = 0; k < REST_COLUMNS && ok; ++k) {
            const ByteColumn &c = cols.rest[k];
            const size_t got = write_column(c.data, c.size, HINT_BYTES, scratch, out + w, cap - w);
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
    if (!cols) return encode_stored(text, text_size, lengths, count, out, cap);
    PrevToken prev[NAMES_MAX_TOKENS];
    unsigned prev_count = 0;
    const uint8_t *s = text;
    for (size_t i = 0; i < count; ++i) {
        add_name(*cols, s, lengths[i], prev, &prev_count);
        s += lengths[i];
    }
    size_t w = 0;
    if (!cols->failed()) {
        // Columns only pay when shorter than the stored names.
        const size_t room = cap < stored ? cap : stored - 1;
        w = write_columns(*cols, out, room);
    }
    cols->release();
    std::free(cols);
    return w ? w : encode_stored(text, text_size, lengths, count, out, cap);
}

}  // namespace tessaloom::fastq
