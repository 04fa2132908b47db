// Decoder of the read-name stream (docs/formats/fastq-names.md).
//
// The stream is hostile until proven otherwise.  Every column's length is
// read and checked against what `count` names of `text_size` bytes can
// need before anything is allocated: a position's type column holds at
// most one byte per name, its number column four, and so on; the type
// columns together at most text_size + count bytes (every token but END
// writes at least one byte of text), and all columns together at most
// NAMES_DECODE_EXPANSION times text_size + count.  Names are then rebuilt
// token by token with every read checked against its column's end and
// every write against text_size, and the stream is refused unless the
// names use every column byte and exactly text_size bytes of text.  Work
// beyond the columns and the text is at most NAMES_REF_MAX_LENGTH steps a
// name, cutting a referenced name into tokens again.
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"
#include "fastq/names.h"
#include "fastq/names_columns.h"
#include "fastq/names_tokens.h"

namespace tessaloom::fastq {

namespace {

// Decoded column bytes per byte of text_size + count at most: type 1,
// delta 1, number 4, letters 2 (a byte and, at worst, a terminator per
// byte), one other byte 1, rest 1 + 5 (a varint length per name).
inline constexpr size_t NAMES_DECODE_EXPANSION = 16;

struct Cursor {
    const uint8_t *p;
    const uint8_t *end;
};

bool decode_stored(const uint8_t *p, const uint8_t *end, size_t count, size_t text_size, uint8_t *text,
                   uint32_t *lengths) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        const int k = varint_get_u32(p, end, &v);
        if (k == 0 || (p[k - 1] & 0x80)) return false;
        p += k;
        if (v > text_size - total) return false;
        lengths[i] = v;
        total += v;
    }
    if (total != text_size || size_t(end - p) != total) return false;
    if (total) std::memcpy(text, p, total);
    return true;
}

// The names rebuilt from decoded columns: refs for the references,
// col[p][k] for the positions, rest[k] for the rest tokens; starts[0..count)
// is scratch for where each name begins.
bool rebuild(Cursor refs, Cursor (*col)[POSITION_COLUMNS], unsigned positions, Cursor *rest, size_t count,
             size_t text_size, uint8_t *text, uint32_t *lengths, size_t *starts) {
    Token tokens[2][NAMES_MAX_TOKENS];
    unsigned prev_count = 0;
    size_t w = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t start = w;
        starts[i] = start;
        Token *const cur = tokens[i & 1];
        const Token *prev = tokens[~i & 1];
        if (refs.end - refs.p < 4) return false;
        const uint32_t r = uint32_t(refs.p[0]) << 24 | uint32_t(refs.p[1]) << 16 | uint32_t(refs.p[2]) << 8 | refs.p[3];
        refs.p += 4;
        if (r != 0) {
            // Name i - 1 - r, decoded already: cut again as the encoder cut it.
            if (r >= i) return false;
            const size_t j = i - 1 - r;
            if (lengths[j] > NAMES_REF_MAX_LENGTH) return false;
            prev_count = tokenise_name(text, starts[j], lengths[j], tokens[~i & 1]);
        }
        unsigned p = 0;
        for (;; ++p) {
            if (p >= positions) return false;
            Cursor *c = col[p];
            if (c[COL_TYPE].p == c[COL_TYPE].end) return false;
            const uint8_t type = *c[COL_TYPE].p++;
            if (type == TOK_END) break;
            Token &t = cur[p];
            if (type == TOK_MATCH) {
                if (p >= prev_count) return false;
                t = prev[p];
                if (t.length > text_size - w) return false;
                std::memcpy(text + w, text + t.offset, t.length);
            } else if (p == NAMES_REST_POSITION) {
                if (type != TOK_REST) return false;
                uint32_t len;
                const int k = varint_get_u32(rest[COL_REST_LENGTH].p, rest[COL_REST_LENGTH].end, &len);
                if (k == 0 || (rest[COL_REST_LENGTH].p[k - 1] & 0x80) || len == 0) return false;
                rest[COL_REST_LENGTH].p += k;
                Cursor &bytes = rest[COL_REST_TEXT];
                if (len > size_t(bytes.end - bytes.p) || len > text_size - w) return false;
                std::memcpy(text + w, bytes.p, len);
                bytes.p += len;
                t = Token{w, len, 0, false};
            } else if (type == TOK_DELTA || type == TOK_DELTA2 || type == TOK_NUM) {
                uint32_t v;
                if (type == TOK_DELTA) {
                    if (p >= prev_count || !prev[p].number || c[COL_DELTA].p == c[COL_DELTA].end) return false;
                    const uint8_t d = *c[COL_DELTA].p++;
                    if (d == 0) return false;
                    v = prev[p].value + d;  // below 10^9 + 256: no wrap
                } else if (type == TOK_DELTA2) {
                    Cursor &d2 = c[COL_DELTA2];
                    if (p >= prev_count || !prev[p].number || d2.end - d2.p < 2) return false;
                    const uint32_t d = uint32_t(d2.p[0]) << 8 | d2.p[1];
                    d2.p += 2;
                    if (d < 256) return false;
                    v = prev[p].value + d;  // below 10^9 + 65536: no wrap
                } else {
                    if (c[COL_NUM].end - c[COL_NUM].p < 4) return false;
                    const uint8_t *b = c[COL_NUM].p;
                    v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
                    c[COL_NUM].p += 4;
                }
                if (v >= NAMES_NUM_LIMIT) return false;
                const size_t digits = decimal_length(v);
                if (digits > text_size - w) return false;
                put_decimal(text + w, digits, v);
                t = Token{w, uint32_t(digits), v, true};
            } else if (type == TOK_ALPHA) {
                Cursor &a = c[COL_ALPHA];
                const uint8_t *z = static_cast<const uint8_t *>(std::memchr(a.p, 0, size_t(a.end - a.p)));
                if (!z || z == a.p) return false;
                const size_t len = size_t(z - a.p);
                if (len > text_size - w || len > UINT32_MAX) return false;
                std::memcpy(text + w, a.p, len);
                a.p = z + 1;
                t = Token{w, uint32_t(len), 0, false};
            } else if (type == TOK_CHAR) {
                if (c[COL_CHAR].p == c[COL_CHAR].end || w == text_size) return false;
                text[w] = *c[COL_CHAR].p++;
                t = Token{w, 1, 0, false};
            } else {
                return false;
            }
            w += t.length;
            if (p == NAMES_REST_POSITION) {
                ++p;
                break;
            }
        }
        prev_count = p;
        if (w - start > UINT32_MAX) return false;
        lengths[i] = uint32_t(w - start);
    }
    for (unsigned p = 0; p < positions; ++p)
        for (unsigned k = 0; k < POSITION_COLUMNS; ++k)
            if (col[p][k].p != col[p][k].end) return false;
    return refs.p == refs.end && rest[0].p == rest[0].end && rest[1].p == rest[1].end && w == text_size;
}

// The most bytes column k of one position may hold.
size_t column_limit(unsigned k, size_t count, size_t text_size) {
    switch (k) {
    case COL_TYPE:
    case COL_DELTA:
    case COL_CHAR:
        return count;
    case COL_NUM:
        return count > SIZE_MAX / 4 ? SIZE_MAX : 4 * count;
    case COL_DELTA2:
        return count > SIZE_MAX / 2 ? SIZE_MAX : 2 * count;
    default:
        return text_size + count;  // COL_ALPHA
    }
}

}  // namespace

bool decode_names(const uint8_t *in, size_t n, size_t count, size_t text_size, uint8_t *text, uint32_t *lengths) {
    const uint8_t *p = in, *const end = in + n;
    if (n < 2 || in[0] != NAMES_VERSION) return false;
    if (in[1] == NAMES_STORED) return decode_stored(p + 2, end, count, text_size, text, lengths);
    if (in[1] != NAMES_TOKENISED || n < 3) return false;
    if (text_size > SIZE_MAX / (2 * NAMES_DECODE_EXPANSION) || count > SIZE_MAX / (2 * NAMES_DECODE_EXPANSION))
        return false;
    const unsigned positions = in[2];
    p += 3;
    if (positions > NAMES_MAX_TOKENS) return false;

    ColumnRef ref_ref, refs[NAMES_MAX_TOKENS][POSITION_COLUMNS];
    ColumnRef rest_refs[REST_COLUMNS];
    if (!read_column_ref(&p, end, count > SIZE_MAX / 4 ? SIZE_MAX : 4 * count, &ref_ref)) return false;
    size_t type_total = 0, total = ref_ref.length;
    for (unsigned q = 0; q < positions; ++q) {
        for (unsigned k = 0; k < POSITION_COLUMNS; ++k) {
            if (!read_column_ref(&p, end, column_limit(k, count, text_size), &refs[q][k])) return false;
            total += refs[q][k].length;
        }
        type_total += refs[q][COL_TYPE].length;
    }
    if (positions == NAMES_MAX_TOKENS) {
        if (!read_column_ref(&p, end, count > SIZE_MAX / 5 ? SIZE_MAX : 5 * count, &rest_refs[COL_REST_LENGTH]) ||
            !read_column_ref(&p, end, text_size, &rest_refs[COL_REST_TEXT]))
            return false;
        total += rest_refs[0].length + rest_refs[1].length;
    }
    if (p != end || type_total > text_size + count || total > NAMES_DECODE_EXPANSION * (text_size + count))
        return false;

    uint8_t *arena = static_cast<uint8_t *>(alloc_bytes(total));
    size_t *starts = static_cast<size_t *>(alloc_bytes(uint64_t(count) * sizeof(size_t)));
    if (!arena || !starts) {
        std::free(arena);
        std::free(starts);
        return false;
    }
    Cursor cols[NAMES_MAX_TOKENS][POSITION_COLUMNS];
    Cursor rest[REST_COLUMNS] = {{arena, arena}, {arena, arena}};
    uint8_t *a = arena;
    bool ok = decode_column(ref_ref, a);
    const Cursor ref_cursor{a, a + ref_ref.length};
    a += ref_ref.length;
    for (unsigned q = 0; q < positions && ok; ++q) {
        for (unsigned k = 0; k < POSITION_COLUMNS && ok; ++k) {
            ok = decode_column(refs[q][k], a);
            cols[q][k] = Cursor{a, a + refs[q][k].length};
            a += refs[q][k].length;
        }
    }
    if (positions == NAMES_MAX_TOKENS) {
        for (unsigned k = 0; k < REST_COLUMNS && ok; ++k) {
            ok = decode_column(rest_refs[k], a);
            rest[k] = Cursor{a, a + rest_refs[k].length};
            a += rest_refs[k].length;
        }
    }
    ok = ok && rebuild(ref_cursor, cols, positions, rest, count, text_size, text, lengths, starts);
    std::free(arena);
    std::free(starts);
    return ok;
}

}  // namespace tessaloom::fastq
