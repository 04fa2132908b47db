// Decoder of the base stream (the layout is in bases_encode.cpp and
// docs/formats/fastq-bases.md).
//
// The run lists are checked whole before anything is written, so their
// later walks need no checks.  The reads are then rebuilt in order: each
// exception run is copied where it starts, the bases between come from the
// packing or the model, upper case; the case runs are applied last.  The
// decoder refuses a stream that does not end exactly where the last base
// does: a packing of the wrong length or with set padding bits, a model
// whose coder needed more bytes or left some unread.
//
// Work: one step per byte of the block, two coded bits (or one coded
// symbol) per base and one reverse-complement pass per read; memory: the
// model's tables (model_bytes: at most three tables of
// 2^BASES_TABLE_BITS_MAX contexts of 8 bytes, 96 MiB, and for a small block
// some 32 bytes per base and table; fast_bytes: at most 64 MiB, some 16
// bytes per base; in lanes also a byte per coded base and 4 per read).
// No state outlives the call.
#include "fastq/bases.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "fastq/bases_fast.h"
#include "fastq/bases_format.h"
#include "fastq/bases_lanes.h"
#include "fastq/bases_model.h"
#include "fastq/bases_runs.h"
#include "fastq/bit_coder.h"

namespace tessaloom::fastq {

namespace {

constexpr uint64_t CHECK_EVERY = 4096;

struct PackedSource {
    const uint8_t *p;
    uint32_t k = 0;
    int next() {
        const int c = (*p >> (2 * k)) & 3;
        if (++k == 4) {
            k = 0;
            p++;
        }
        return c;
    }
    void read_done(const uint8_t *, size_t) {}
    bool failed() const { return false; }
};

// Codes decoded ahead, one a byte.
struct CodesSource {
    const uint8_t *p;
    int next() { return *p++; }
    void read_done(const uint8_t *, size_t) {}
    bool failed() const { return false; }
};

struct DecodeBit {
    BitDecoder *dec;
    int operator()(int, uint32_t p) { return bit_decode(dec, p); }
};

struct ModelSource {
    BasesModel *m;
    DecodeBit code;
    int next() { return model_symbol(m, 0, code); }
    void read_done(const uint8_t *read, size_t n) { model_learn_reverse(m, read, n); }
    // A coder that ran out of bytes only decodes noise from then on.
    bool failed() const { return code.dec->damaged != 0; }
};

struct FastSource {
    FastModel *m;
    FastHistory h;
    RangeDecoder *dec;
    int next() { return int(fast_decode_base(m, &h, dec)); }
    void read_done(const uint8_t *read, size_t n) {
        if (m->learn) fast_learn_reverse(m, read, n);
    }
    bool failed() const { return dec->damaged != 0; }
};

// Rebuilds the reads: exception runs from the reader, everything else from
// the source.  The caller has checked that the lengths sum to size and that
// the source holds exactly the bases that the exceptions leave.  Stops
// early (false) once the source fails.
template <class Source>
bool rebuild(RunReader *exc, const uint32_t *lengths, size_t count, uint8_t *bases, Source &src) {
    uint64_t pos = 0;
    for (size_t r = 0; r < count; r++) {
        const uint64_t read_start = pos;
        const uint64_t end = pos + lengths[r];
        while (pos < end) {
            if (pos >= exc->start) {
                const uint64_t stop = exc->stop < end ? exc->stop : end;
                std::memset(bases + pos, exc->byte, size_t(stop - pos));
                pos = stop;
                if (pos == exc->stop) runs_next(exc);
            } else {
                uint64_t stop = exc->start < end ? exc->start : end;
                // In steps of at most CHECK_EVERY bases, so that a long read
                // stops soon after its coder fails.
                if (stop - pos > CHECK_EVERY) stop = pos + CHECK_EVERY;
                for (; pos < stop; pos++) bases[pos] = BASE_LETTER[src.next()];
                if (src.failed()) return false;
            }
        }
        src.read_done(bases + read_start, size_t(end - read_start));
        if (src.failed()) return false;
    }
    return true;
}

// Turns the bases of the case runs to lower case; false when one of them
// is no base (an exception byte under a case run).
bool apply_case(RunReader *cases, uint8_t *bases) {
    for (; cases->start != UINT64_MAX; runs_next(cases)) {
        for (uint64_t i = cases->start; i < cases->stop; i++) {
            if (base_code(bases[i]) > 3) return false;
            bases[i] = uint8_t(bases[i] | 0x20);
        }
    }
    return true;
}

// The lanes decode all codes first (nsym bytes, and 4 a read for the reads'
// counts of them), then the reads are rebuilt from them.
// exc_list is where the exception list starts, exc a reader of it not yet
// moved.
bool decode_lanes(const uint8_t *p, const uint8_t *end, const uint8_t *exc_list, RunReader *exc,
                  const uint32_t *lengths, size_t count, uint64_t nsym, const FastShape &shape, uint8_t *bases) {
    uint8_t *codes = static_cast<uint8_t *>(alloc_bytes(nsym + 1));
    uint32_t *coded = static_cast<uint32_t *>(alloc_bytes(uint64_t(count) * sizeof(uint32_t)));
    bool ok = codes && coded;
    if (ok) {
        RunReader walk;
        runs_start(&walk, exc_list, exc->end, true);
        ok = fast_coded_per_read(&walk, lengths, count, nsym, coded) &&
             fast_lanes_decode(p, size_t(end - p), coded, count, nsym, shape, codes);
    }
    if (ok) {
        CodesSource src{codes};
        ok = rebuild(exc, lengths, count, bases, src);
    }
    std::free(codes);
    std::free(coded);
    return ok;
}

}  // namespace

bool decode_bases(const uint8_t *in, size_t n, const uint32_t *lengths, size_t count, size_t size,
                  uint8_t *bases) {
    if (n < BASES_HEADER || in[0] != BASES_VERSION || block_too_large(size)) return false;
    uint64_t total = 0;
    for (size_t r = 0; r < count; r++) total += lengths[r];
    if (total != size) return false;
    const uint8_t *end = in + n;
    const uint8_t *p = in + BASES_HEADER;
    const uint8_t method = in[1];
    if (method == BASES_STORED) {
        if (uint64_t(n - BASES_HEADER) != size) return false;
        if (size) std::memcpy(bases, p, size);
        return true;
    }
    if (method != BASES_PACKED && method != BASES_MODEL && method != BASES_FAST) return false;

    const uint8_t *case_list = p;
    uint64_t lower = 0, excepted = 0;
    const uint8_t *exc_list = runs_check(case_list, end, size, false, &lower);
    if (!exc_list) return false;
    p = runs_check(exc_list, end, size, true, &excepted);
    if (!p) return false;
    const uint64_t nsym = size - excepted;
    RunReader cases, exc;
    runs_start(&cases, case_list, exc_list, false);
    runs_start(&exc, exc_list, p, true);

    if (method == BASES_PACKED) {
        const uint64_t bytes = (nsym + 3) / 4;
        if (uint64_t(end - p) != bytes) return false;
        // Padding bits of the last byte are zero.
        if (nsym % 4 && (p[bytes - 1] >> (2 * (nsym % 4)))) return false;
        PackedSource src{p};
        return rebuild(&exc, lengths, count, bases, src) && apply_case(&cases, bases);
    }

    if (method == BASES_FAST) {
        if (uint64_t(end - p) < FAST_SHAPE_BYTES) return false;
        const FastShape shape{p[0], p[1], p[2]};
        p += FAST_SHAPE_BYTES;
        if (!fast_shape_valid(shape)) return false;
        if (shape.flags & FAST_IN_LANES)
            return decode_lanes(p, end, exc_list, &exc, lengths, count, nsym, shape, bases) &&
                   apply_case(&cases, bases);
        FastModel m;
        if (!fast_init(&m, shape, nsym)) return false;
        RangeDecoder dec;
        rc_dec_start(&dec, p, end);
        FastSource src{&m, fast_history(&m), &dec};
        const bool rebuilt = rebuild(&exc, lengths, count, bases, src);
        fast_free(&m);
        return rebuilt && rc_dec_intact(&dec) && dec.in == end && apply_case(&cases, bases);
    }

    if (uint64_t(end - p) < BASES_SHAPE_BYTES) return false;
    ModelShape shape;
    std::memcpy(shape.order, p, BASES_TABLES);
    shape.max_bits = p[BASES_TABLES];
    p += BASES_SHAPE_BYTES;
    if (!shape_valid(shape)) return false;
    BasesModel m;
    if (!model_init(&m, shape, nsym)) return false;
    BitDecoder dec;
    bit_dec_start(&dec, p, end);
    ModelSource src{&m, DecodeBit{&dec}};
    const bool rebuilt = rebuild(&exc, lengths, count, bases, src);
    model_free(&m);
    return rebuilt && bit_dec_intact(&dec) && apply_case(&cases, bases);
}

}  // namespace tessaloom::fastq
