// Encoder of a FASTQ block: read this first.
//
// Two passes over the text: scan_block() checks that it is whole records
// and measures them, then the records are taken apart into the streams
// (names, read lengths, bases, qualities) in buffers of exactly the measured
// sizes.  The coded block is the header (version, record count, layout,
// stream sizes), the layout bitmaps when the records disagree, then each
// stream behind its coded length (docs/formats/fastq.md).
#include "fastq/block.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"
#include "fastq/bases.h"
#include "fastq/block_format.h"
#include "fastq/block_parse.h"
#include "fastq/block_quals.h"
#include "fastq/block_side.h"
#include "fastq/names.h"

namespace tessaloom::fastq {

namespace {

// The streams of a block, taken apart.
struct Streams {
    uint32_t *name_len;
    uint32_t *read_len;
    uint8_t *names;
    uint8_t *bases;
    uint8_t *quals;
    uint8_t *crlf_bits;
    uint8_t *plus_bits;
    uint8_t *length_bytes;  // room for one varint per read
    void *arena;
};

bool take_apart(const uint8_t *in, size_t n, const BlockShape &shape, Streams *s) {
    const uint64_t count = shape.count, bitmap = (count + 7) / 8;
    const uint64_t total = 8 * count + shape.names + 2 * shape.bases + 2 * bitmap + VARINT_MAX_BYTES * count;
    uint8_t *a = static_cast<uint8_t *>(alloc_bytes(total));
    if (!a) return false;
    s->arena = a;
    s->name_len = reinterpret_cast<uint32_t *>(a);
    s->read_len = s->name_len + count;
    a += 8 * count;
    s->names = a;
    s->bases = s->names + shape.names;
    s->quals = s->bases + shape.bases;
    s->crlf_bits = s->quals + shape.bases;
    s->plus_bits = s->crlf_bits + bitmap;
    s->length_bytes = s->plus_bits + bitmap;
    std::memset(s->crlf_bits, 0, size_t(2 * bitmap));
    const uint8_t *p = in, *const end = in + n;
    size_t names_at = 0, bases_at = 0;
    for (size_t i = 0; i < shape.count; ++i) {
        RecordView rec;
        read_record(p, end, true, &rec);  // scan_block() accepted every one
        s->name_len[i] = rec.name_len;
        s->read_len[i] = rec.read_len;
        std::memcpy(s->names + names_at, rec.name, rec.name_len);
        std::memcpy(s->bases + bases_at, rec.bases, rec.read_len);
        std::memcpy(s->quals + bases_at, rec.quals, rec.read_len);
        names_at += rec.name_len;
        bases_at += rec.read_len;
        s->crlf_bits[i / 8] |= uint8_t(rec.crlf << (i % 8));
        s->plus_bits[i / 8] |= uint8_t(rec.plus_name << (i % 8));
        p += rec.size;
    }
    return true;
}

uint8_t layout_field(size_t set, size_t count) {
    return set == 0 ? LAYOUT_ALL_CLEAR : set == count ? LAYOUT_ALL_SET : LAYOUT_PER_RECORD;
}

// Output cursor: every write checks the room left, and a failed one sticks.
struct Out {
    uint8_t *p;
    uint8_t *end;
    bool ok;
};

void put_varint(Out *o, uint64_t v) {
    const int k = o->ok && v <= FASTQ_MAX_SIZE ? varint_put_u32(o->p, o->end, uint32_t(v)) : 0;
    if (k == 0) o->ok = false;
    o->p += k;
}

void put_bytes(Out *o, const uint8_t *b, size_t len) {
    if (!o->ok || size_t(o->end - o->p) < len) {
        o->ok = false;
        return;
    }
    if (len) std::memcpy(o->p, b, len);
    o->p += len;
}

// Codes one stream behind its length: the coder writes VARINT_MAX_BYTES
// further on, and the stream moves back once its length is known.
template <typename Code>
void put_stream(Out *o, Code code) {
    if (!o->ok || size_t(o->end - o->p) <= VARINT_MAX_BYTES) {
        o->ok = false;
        return;
    }
    uint8_t *const body = o->p + VARINT_MAX_BYTES;
    const size_t len = code(body, size_t(o->end - body));
    if (len == 0) {
        o->ok = false;
        return;
    }
    const int k = varint_put_u32(o->p, nullptr, uint32_t(len));
    std::memmove(o->p + k, body, len);
    o->p += size_t(k) + len;
}

size_t encode_lengths(const uint32_t *len, size_t count, uint8_t *scratch, int level, uint8_t *out, size_t cap) {
    bool constant = true;
    for (size_t i = 1; i < count && constant; ++i) constant = len[i] == len[0];
    if (constant) {
        if (cap < 1 + VARINT_MAX_BYTES) return 0;
        out[0] = LENGTHS_CONSTANT;
        return 1 + size_t(varint_put_u32(out + 1, nullptr, len[0]));
    }
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) k += size_t(varint_put_u32(scratch + k, nullptr, len[i]));
    if (cap < 1 + VARINT_MAX_BYTES) return 0;
    out[0] = LENGTHS_VARINTS;
    const size_t head = 1 + size_t(varint_put_u32(out + 1, nullptr, uint32_t(k)));
    const size_t coded = side_encode(scratch, k, level, out + head, cap - head);
    return coded ? coded + head : 0;
}

}  // namespace

size_t fastq_block_bound(size_t n) {
    // At most n / 5 + 1 records (FASTQ_MIN_RECORD), so names, bases and
    // qualities hold fewer than n bytes each, and the lengths' varints at
    // most VARINT_MAX_BYTES per record.
    const size_t records = n / (FASTQ_MIN_RECORD - 1) + 1;
    uint64_t b = 1 + 1 + 3 * uint64_t(VARINT_MAX_BYTES) + 2 * (records / 8 + 1);
    b += 4 * uint64_t(VARINT_MAX_BYTES);
    b += names_bound(n, records);
    b += 1 + 2 * uint64_t(VARINT_MAX_BYTES) + side_bound(VARINT_MAX_BYTES * records);
    b += bases_bound(n, records);
    b += quals_bound(n, records);
    return fits_size_t(b) ? size_t(b) : SIZE_MAX;
}

size_t encode_fastq_block(const uint8_t *in, size_t n, int level, uint8_t *out, size_t cap) {
    BlockShape shape;
    if (n == 0 || n > FASTQ_MAX_SIZE || !scan_block(in, n, &shape)) return 0;
    Streams s;
    if (!take_apart(in, n, shape, &s)) return 0;
    const size_t count = shape.count;
    const uint8_t eol = layout_field(shape.crlf, count), plus = layout_field(shape.plus_name, count);
    Out o{out, out + cap, true};
    const uint8_t version = FASTQ_BLOCK_VERSION;
    put_bytes(&o, &version, 1);
    put_varint(&o, count);
    const uint8_t layout = uint8_t(eol << LAYOUT_EOL_SHIFT | plus << LAYOUT_PLUS_SHIFT |
                                   (shape.no_final_eol ? LAYOUT_NO_FINAL_EOL : 0));
    put_bytes(&o, &layout, 1);
    put_varint(&o, shape.names);
    put_varint(&o, shape.bases);
    if (eol == LAYOUT_PER_RECORD) put_bytes(&o, s.crlf_bits, (count + 7) / 8);
    if (plus == LAYOUT_PER_RECORD) put_bytes(&o, s.plus_bits, (count + 7) / 8);
    put_stream(&o, [&](uint8_t *dst, size_t room) {
        return encode_names(s.names, s.name_len, count, dst, room);
    });
    put_stream(&o, [&](uint8_t *dst, size_t room) {
        return encode_lengths(s.read_len, count, s.length_bytes, level, dst, room);
    });
    put_stream(&o, [&](uint8_t *dst, size_t room) {
        return encode_bases(s.bases, size_t(shape.bases), s.read_len, count, level, dst, room);
    });
    put_stream(&o, [&](uint8_t *dst, size_t room) {
        return encode_quals(s.quals, size_t(shape.bases), s.read_len, count, level, dst, room);
    });
    std::free(s.arena);
    return o.ok ? size_t(o.p - out) : 0;
}

}  // namespace tessaloom::fastq
