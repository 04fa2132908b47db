// Encoder of the base stream: read this first.
//
// The stream is a version byte, a method byte and the method's body:
//  - stored: the bytes as they are;
//  - packed: the run lists (bases_runs.h), then the 2-bit codes of the
//    bases that are no exception, four to a byte, the first in the low bits;
//  - model: the run lists, the model's shape (three context orders and the
//    largest table), then the codes through the
//    mixed context model (bases_model.h) and the binary coder (bit_coder.h),
//    each read followed by the model learning its reverse complement;
//  - fast: the run lists, the shape (order, largest table, flags), then
//    the codes through the counting model (bases_fast.h) and the range
//    coder, each read perhaps followed by its reverse complement's update;
//    from FAST_LANES_MIN coded bases in eight lanes of coders over the one
//    table (bases_lanes.h).
// Whichever is smallest is kept; a model is only tried from level
// BASES_FAST_LEVEL on (the counting one below BASES_MODEL_LEVEL, the
// mixing one from there), and abandoned as soon as it outgrows the packing.
#include "fastq/bases.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "fastq/bases_fast.h"
#include "fastq/bases_format.h"
#include "fastq/bases_lanes.h"
#include "fastq/bases_model.h"
#include "fastq/bases_runs.h"
#include "fastq/bases_select.h"
#include "fastq/bit_coder.h"

namespace tessaloom::fastq {

namespace {

void pack_codes(const uint8_t *bases, size_t size, uint8_t *out) {
    uint32_t acc = 0, k = 0;
    size_t i = 0;
    while (i < size) {
        // Four bases and no exception among them: one byte at once.
        if (k == 0 && size - i >= 4) {
            const uint32_t c0 = base_code(bases[i]), c1 = base_code(bases[i + 1]);
            const uint32_t c2 = base_code(bases[i + 2]), c3 = base_code(bases[i + 3]);
            if ((c0 | c1 | c2 | c3) <= 3) {
                *out++ = uint8_t(c0 | (c1 << 2) | (c2 << 4) | (c3 << 6));
                i += 4;
                continue;
            }
        }
        const uint32_t c = base_code(bases[i++]);
        if (c > 3) continue;
        acc |= c << (2 * k);
        if (++k == 4) {
            *out++ = uint8_t(acc);
            acc = 0;
            k = 0;
        }
    }
    if (k) *out = uint8_t(acc);
}

struct EncodeBit {
    BitEncoder *enc;
    int operator()(int bit, uint32_t p) {
        bit_encode(enc, bit, p);
        return bit;
    }
};

// Codes the bases with the model into out[0..cap); 0 when they do not fit
// (or memory is short).
size_t model_encode(const uint8_t *bases, const uint32_t *lengths, size_t count, uint64_t nsym,
                    const ModelShape &shape, uint8_t *out, size_t cap) {
    BasesModel m;
    if (!model_init(&m, shape, nsym)) return 0;
    BitEncoder enc;
    bit_enc_start(&enc, out, out + cap);
    EncodeBit code{&enc};
    size_t pos = 0;
    for (size_t r = 0; r < count && !enc.overflow; r++) {
        const uint8_t *read = bases + pos;
        for (uint32_t i = 0; i < lengths[r]; i++) {
            const uint32_t c = base_code(read[i]);
            if (c <= 3) model_symbol(&m, int(c), code);
        }
        model_learn_reverse(&m, read, lengths[r]);
        pos += lengths[r];
    }
    bit_enc_finish(&enc);
    model_free(&m);
    return enc.overflow ? 0 : size_t(enc.out - out);
}

// Whether learning the reverse complements pays on this block: the first
// reads holding 1/REVERSE_TRIAL_SHARE of its coded bases are coded with and
// without, out[0..cap) serving as scratch.  Where a trial does not fit, the
// learning stays.
bool reverse_pays(const uint8_t *codes, const uint32_t *coded, size_t count, uint64_t nsym, FastShape shape,
                  uint8_t *out, size_t cap) {
    size_t reads = 0;
    uint64_t trial = 0;
    while (reads < count && trial < nsym / REVERSE_TRIAL_SHARE) trial += coded[reads++];
    shape.flags |= FAST_LEARN_REVERSE;
    const size_t with = fast_lanes_encode(codes, coded, reads, trial, shape, out, cap);
    shape.flags &= uint8_t(~FAST_LEARN_REVERSE);
    const size_t without = fast_lanes_encode(codes, coded, reads, trial, shape, out, cap);
    return !with || !without || uint64_t(with) * 100 < uint64_t(without) * REVERSE_TRIAL_PERCENT;
}

// The lanes take the codes apart from the bytes, and each read's count of
// them: nsym + 4 * count bytes besides the table.  At the levels that try
// it, the reverse complements' learning is dropped from the shape where
// the trial says it does not pay.
size_t lanes_encode(const uint8_t *bases, const uint32_t *lengths, size_t count, uint64_t nsym, int level,
                    FastShape *shape, uint8_t *out, size_t cap) {
    uint8_t *codes = static_cast<uint8_t *>(alloc_bytes(nsym + 1));
    uint32_t *coded = static_cast<uint32_t *>(alloc_bytes(uint64_t(count) * sizeof(uint32_t)));
    size_t n = 0;
    if (codes && coded) {
        fast_codes_of_reads(bases, lengths, count, codes, coded);
        if (level == REVERSE_TRIAL_LEVEL && nsym >= REVERSE_TRIAL_MIN && (shape->flags & FAST_LEARN_REVERSE) &&
            !reverse_pays(codes, coded, count, nsym, *shape, out, cap))
            shape->flags &= uint8_t(~FAST_LEARN_REVERSE);
        n = fast_lanes_encode(codes, coded, count, nsym, *shape, out, cap);
    }
    std::free(codes);
    std::free(coded);
    return n;
}

}  // namespace

size_t bases_bound(size_t size, size_t) { return size + BASES_HEADER; }

size_t encode_bases(const uint8_t *bases, size_t size, const uint32_t *lengths, size_t count, int level,
                    uint8_t *out, size_t cap) {
    if (block_too_large(size)) return 0;
    uint64_t total = 0;
    for (size_t r = 0; r < count; r++) total += lengths[r];
    if (total != size) return 0;

    const RunsSize runs = runs_measure(bases, size);
    const uint64_t stored = BASES_HEADER + uint64_t(size);
    const uint64_t packed = BASES_HEADER + runs.bytes + (runs.nsym + 3) / 4;
    const uint64_t best = stored < packed ? stored : packed;
    const uint64_t body = BASES_HEADER + runs.bytes;
    // The model must come out smaller than both the other methods and cap.
    const uint64_t limit = best < cap ? best : cap;
    const bool mixing = level >= BASES_MODEL_LEVEL;
    const uint64_t head = body + (mixing ? BASES_SHAPE_BYTES : FAST_SHAPE_BYTES);
    if (level >= BASES_FAST_LEVEL && runs.nsym >= BASES_MODEL_MIN && head + 1 < limit) {
        out[0] = BASES_VERSION;
        runs_write(bases, size, out + BASES_HEADER);
        const size_t room = size_t(limit - head - 1);
        size_t coded;
        if (mixing) {
            const ModelShape shape = select_shape(level);
            out[1] = BASES_MODEL;
            std::memcpy(out + body, shape.order, BASES_TABLES);
            out[body + BASES_TABLES] = shape.max_bits;
            coded = model_encode(bases, lengths, count, runs.nsym, shape, out + head, room);
        } else {
            FastShape shape = select_fast_shape(level);
            if (runs.nsym >= FAST_LANES_MIN) shape.flags |= FAST_IN_LANES;
            coded = shape.flags & FAST_IN_LANES
                        ? lanes_encode(bases, lengths, count, runs.nsym, level, &shape, out + head, room)
                        : fast_encode(bases, lengths, count, runs.nsym, shape, out + head, room);
            out[1] = BASES_FAST;
            out[body] = shape.order;
            out[body + 1] = shape.max_bits;
            out[body + 2] = shape.flags;
        }
        if (coded) return size_t(head + coded);
    }
    if (best > cap) return 0;
    out[0] = BASES_VERSION;
    if (packed < stored) {
        out[1] = BASES_PACKED;
        runs_write(bases, size, out + BASES_HEADER);
        pack_codes(bases, size, out + body);
        return size_t(packed);
    }
    out[1] = BASES_STORED;
    if (size) std::memcpy(out + BASES_HEADER, bases, size);
    return size_t(stored);
}

}  // namespace tessaloom::fastq
