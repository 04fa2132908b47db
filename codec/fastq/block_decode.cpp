// Decoder of a FASTQ block.
//
// Every size in the header is checked against raw_size before anything is
// allocated, so memory stays within a few times raw_size whatever the block
// says: at most (raw_size + 1) / 6 records (the smallest record is five
// bytes and a line end), and names, bases and qualities that fit in
// raw_size beside the records' other bytes.  The lengths and names come first; from them
// the text's exact size is computed, and a block that does not give
// raw_size is refused before the costlier bases and qualities are decoded.
// The text is then written without further checks: its size is known to be
// exactly raw_size.
#include "fastq/block.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"
#include "fastq/bases.h"
#include "fastq/block_format.h"
#include "fastq/block_quals.h"
#include "fastq/block_side.h"
#include "fastq/names.h"

namespace tessaloom::fastq {

namespace {

struct In {
    const uint8_t *p;
    const uint8_t *end;
    bool ok;
};

uint32_t get_varint(In *in) {
    uint32_t v = 0;
    const int k = in->ok ? varint_get_u32(in->p, in->end, &v) : 0;
    // The checked form returns what an unterminated varint at the end held.
    if (k == 0 || (in->p[k - 1] & 0x80)) in->ok = false;
    in->p += k;
    return v;
}

const uint8_t *get_bytes(In *in, uint64_t len) {
    if (!in->ok || uint64_t(in->end - in->p) < len) {
        in->ok = false;
        return nullptr;
    }
    const uint8_t *at = in->p;
    in->p += len;
    return at;
}

struct Span {
    const uint8_t *p;
    size_t n;
};

Span get_stream(In *in) {
    const uint32_t len = get_varint(in);
    const uint8_t *at = get_bytes(in, len);
    return {at, at ? size_t(len) : 0};
}

bool decode_lengths(Span s, size_t count, uint64_t bases, uint8_t *scratch, uint32_t *len) {
    In in{s.p, s.p + s.n, s.n > 0};
    const uint8_t *method = get_bytes(&in, 1);
    if (!method) return false;
    if (*method == LENGTHS_CONSTANT) {
        const uint32_t v = get_varint(&in);
        if (!in.ok || in.p != in.end || uint64_t(v) * count != bases) return false;
        for (size_t i = 0; i < count; ++i) len[i] = v;
        return true;
    }
    if (*method != LENGTHS_VARINTS) return false;
    const uint32_t k = get_varint(&in);
    if (!in.ok || k > uint64_t(VARINT_MAX_BYTES) * count ||
        !side_decode(in.p, size_t(in.end - in.p), scratch, k))
        return false;
    In v{scratch, scratch + k, true};
    uint64_t sum = 0;
    for (size_t i = 0; i < count && v.ok; ++i) {
        len[i] = get_varint(&v);
        sum += len[i];
    }
    return v.ok && v.p == v.end && sum == bases;
}

inline uint8_t *put(uint8_t *o, const uint8_t *b, size_t len) {
    std::memcpy(o, b, len);
    return o + len;
}

inline uint8_t *put_eol(uint8_t *o, bool crlf) {
    if (crlf) *o++ = '\r';
    *o++ = '\n';
    return o;
}

inline bool bit(const uint8_t *bits, uint8_t field, size_t i) {
    return field == LAYOUT_PER_RECORD ? (bits[i / 8] >> (i % 8)) & 1 : field == LAYOUT_ALL_SET;
}

}  // namespace

bool decode_fastq_block(const uint8_t *in, size_t n, uint8_t *out, size_t raw_size) {
    if (raw_size == 0 || raw_size > FASTQ_MAX_SIZE) return false;
    In h{in, in + n, n > 0};
    const uint8_t *version = get_bytes(&h, 1);
    if (!version || *version != FASTQ_BLOCK_VERSION) return false;
    const uint64_t count = get_varint(&h);
    const uint8_t *layout = get_bytes(&h, 1);
    const uint64_t names_size = get_varint(&h), bases_size = get_varint(&h);
    // Each record's text holds its name, bases and qualities and at least
    // FASTQ_MIN_RECORD more bytes (one less for a last record without its
    // line end).
    if (!h.ok || count == 0 || names_size + 2 * bases_size + count * FASTQ_MIN_RECORD - 1 > raw_size ||
        (*layout & ~LAYOUT_KNOWN_BITS))
        return false;
    const uint8_t eol = (*layout >> LAYOUT_EOL_SHIFT) & 3, plus = (*layout >> LAYOUT_PLUS_SHIFT) & 3;
    const bool no_final_eol = *layout & LAYOUT_NO_FINAL_EOL;
    if (eol > LAYOUT_PER_RECORD || plus > LAYOUT_PER_RECORD) return false;
    const uint64_t bitmap = (count + 7) / 8;
    const uint8_t *crlf_bits = eol == LAYOUT_PER_RECORD ? get_bytes(&h, bitmap) : nullptr;
    const uint8_t *plus_bits = plus == LAYOUT_PER_RECORD ? get_bytes(&h, bitmap) : nullptr;
    const Span names = get_stream(&h), lengths = get_stream(&h), bases = get_stream(&h), quals = get_stream(&h);
    if (!h.ok || h.p != h.end) return false;

    // 13 count + names_size + 2 bases_size bytes, by the check above at
    // most 7 count + raw_size + 1 <= 2.2 raw_size + 3.
    const uint64_t arena_size = 8 * count + names_size + 2 * bases_size + VARINT_MAX_BYTES * count;
    uint8_t *arena = static_cast<uint8_t *>(alloc_bytes(arena_size));
    if (!arena) return false;
    uint32_t *const name_len = reinterpret_cast<uint32_t *>(arena);
    uint32_t *const read_len = name_len + count;
    uint8_t *const name_text = arena + 8 * count;
    uint8_t *const base_text = name_text + names_size;
    uint8_t *const qual_text = base_text + bases_size;
    uint8_t *const scratch = qual_text + bases_size;
    bool ok = decode_lengths(lengths, size_t(count), bases_size, scratch, read_len) &&
              decode_names(names.p, names.n, size_t(count), size_t(names_size), name_text, name_len);
    if (ok) {
        uint64_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t e = bit(crlf_bits, eol, i) ? 2 : 1;
            total += 2 + uint64_t(name_len[i]) * (bit(plus_bits, plus, i) ? 2 : 1) + 2 * uint64_t(read_len[i]) + 4 * e;
        }
        if (no_final_eol) total -= bit(crlf_bits, eol, size_t(count - 1)) ? 2 : 1;
        ok = total == raw_size;
    }
    ok = ok && decode_bases(bases.p, bases.n, read_len, size_t(count), size_t(bases_size), base_text) &&
         decode_quals(quals.p, quals.n, read_len, size_t(count), size_t(bases_size), qual_text);
    if (ok) {
        uint8_t *o = out;
        const uint8_t *nm = name_text, *b = base_text, *q = qual_text;
        for (size_t i = 0; i < count; ++i) {
            const bool crlf = bit(crlf_bits, eol, i);
            *o++ = '@';
            o = put_eol(put(o, nm, name_len[i]), crlf);
            o = put_eol(put(o, b, read_len[i]), crlf);
            *o++ = '+';
            if (bit(plus_bits, plus, i)) o = put(o, nm, name_len[i]);
            o = put_eol(o, crlf);
            o = put(o, q, read_len[i]);
            if (i + 1 < count || !no_final_eol) o = put_eol(o, crlf);
            nm += name_len[i];
            b += read_len[i];
            q += read_len[i];
        }
    }
    std::free(arena);
    return ok;
}

}  // namespace tessaloom::fastq
