// The fast model in lanes (bases_lanes.h): the cut, the shared schedule,
// and the two coders driven by it.
#include "fastq/bases_lanes.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"
#include "cpu/cpu_features.h"
#include "cpu/select.h"
#include "fastq/bases_runs.h"
#include "fastq/lanes_vector.h"
#include "tessaloom/rans16.h"

namespace tessaloom::fastq {

namespace {

constexpr uint32_t LANES = FAST_LANE_COUNT;
// Rounds between two looks at the coders' failure flags: a damaged stream
// stops within this many bases a lane.
constexpr uint32_t CHECK_ROUNDS = 4096;
constexpr uint32_t ALL_LANES = (1u << LANES) - 1;

// Where a lane is in its reads.
struct LaneReads {
    size_t read, stop;  // the current read, the lane's first read past its end
    uint32_t left;      // coded bases of the current read not yet coded
    uint64_t start;     // codes index of the current read's first base
    uint64_t pos;       // codes index of the lane's next base
};

// Moves from `read` (itself included) to the next read with coded bases.
void seek_read(LaneReads *l, const uint32_t *coded) {
    while (l->read < l->stop && coded[l->read] == 0) l->read++;
    l->left = l->read < l->stop ? coded[l->read] : 0;
    l->start = l->pos;
}

// The lanes learn from the codes, which hold no exceptions.
struct CodeItself {
    uint32_t operator()(uint8_t c) const { return c; }
};

// Whether this processor, the library's processor mask (the family bit
// `mask`) and the order let the vector kernels run.
bool vector_allowed(uint32_t order, int mask) {
#ifdef TESSALOOM_X86
    return order <= FAST_VECTOR_ORDER_MAX && (cpu_mask.load(std::memory_order_relaxed) & mask) &&
           cpu_avx2_capable(cpu_features_once());
#else
    (void)order, (void)mask;
    return false;
#endif
}

// A read's reverse-complement pass over its codes.
void learn(const FastModel &m, const uint8_t *codes, size_t n, bool vector) {
#ifdef TESSALOOM_X86
    if (vector) return fast_learn_codes_avx2(m, codes, n);
#endif
    (void)vector;
    fast_learn_reverse(&m, codes, n, CodeItself{});
}

// Runs the schedule of rounds over codes[0..nsym), Coder::step coding one
// base of a lane at *code with the lane's coder state; false once a coder
// failed.  A batch of rounds in which no read ends runs without looking at
// the reads; with all lanes busy (nearly always) its steps are written out,
// so that the processor sees independent chains, or handed to the vector
// kernel where the coder has one (the decoder on AVX2).  The
// table's fields, the histories and the coders' states are copied into
// locals here: stores into the table cannot change them, so the compiler
// keeps them in registers instead of reloading them after every store.
template <class Coder>
bool run_lanes(const FastModel *model, const uint32_t *coded, size_t count, uint64_t nsym, uint8_t *codes,
               typename Coder::State state_out[LANES], const Coder &coder) {
    const FastModel m = *model;
    typename Coder::State st[LANES];
    for (uint32_t j = 0; j < LANES; j++) st[j] = state_out[j];
    const bool vector = vector_allowed(m.order, Coder::VECTOR_MASK);
    const FastLaneCut cut = fast_lane_cut(coded, count, nsym);
    LaneReads lane[LANES];
    FastHistory hist[LANES];
    for (uint32_t j = 0; j < LANES; j++) {
        lane[j].read = cut.first[j];
        lane[j].stop = cut.first[j + 1];
        lane[j].pos = cut.at[j];
        seek_read(&lane[j], coded);
        hist[j] = fast_history(&m);
    }
    bool ok = true;
    while (ok) {
        uint32_t active = 0, rounds = CHECK_ROUNDS;
        for (uint32_t j = 0; j < LANES; j++) {
            if (!lane[j].left) continue;
            active |= 1u << j;
            if (lane[j].left < rounds) rounds = lane[j].left;
        }
        if (!active) break;
        if (active == ALL_LANES) {
            uint8_t *at[LANES];
            for (uint32_t j = 0; j < LANES; j++) at[j] = codes + lane[j].pos;
            for (uint32_t i = 0; i < rounds;) {
                // The vector kernel, where there is one, runs until a round
                // it must leave to the steps one lane after another.
                i += coder.vector_rounds(m, hist, st, at, i, rounds - i);
                if (i == rounds) break;
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
                for (uint32_t j = 0; j < LANES; j++) Coder::step(m, hist[j], st[j], at[j] + i);
                i++;
            }
        } else {
            for (uint32_t i = 0; i < rounds; i++)
                for (uint32_t j = 0; j < LANES; j++)
                    if (active & (1u << j)) Coder::step(m, hist[j], st[j], codes + lane[j].pos + i);
        }
        for (uint32_t j = 0; j < LANES; j++) {
            if (!(active & (1u << j))) continue;
            LaneReads *l = &lane[j];
            l->pos += rounds;
            l->left -= rounds;
            if (l->left) continue;
            if (m.learn) learn(m, codes + l->start, size_t(l->pos - l->start), vector);
            l->read++;
            seek_read(l, coded);
        }
        for (uint32_t j = 0; j < LANES; j++) ok = ok && !Coder::failed(st[j]);
    }
    for (uint32_t j = 0; j < LANES; j++) state_out[j] = st[j];
    return ok;
}

struct LaneEncoder {
    using State = RangeEncoder;
    static constexpr int VECTOR_MASK = CPU_ENC_AVX2;
    static void step(const FastModel &m, FastHistory &h, RangeEncoder &enc, const uint8_t *code) {
        fast_encode_base(&m, &h, &enc, *code);
    }
    static bool failed(const RangeEncoder &enc) { return enc.overflow != 0; }
    uint32_t vector_rounds(const FastModel &, FastHistory *, RangeEncoder *, uint8_t *const *, uint32_t,
                           uint32_t) const {
        return 0;
    }
};

struct LaneDecoder {
    using State = RangeDecoder;
    static constexpr int VECTOR_MASK = CPU_DEC_AVX2;
    // The buffer the coders read, with FAST_VECTOR_PAD bytes past its end,
    // when the vector kernel may run; null otherwise.
    const uint8_t *padded = nullptr;

    static void step(const FastModel &m, FastHistory &h, RangeDecoder &dec, uint8_t *code) {
        *code = uint8_t(fast_decode_base(&m, &h, &dec));
    }
    static bool failed(const RangeDecoder &dec) { return dec.damaged != 0; }

    // Hands the states to the kernel as arrays and takes them back.
    uint32_t vector_rounds(const FastModel &m, FastHistory *hist, RangeDecoder *dec, uint8_t *const *at,
                           uint32_t from, uint32_t rounds) const {
#ifdef TESSALOOM_X86
        if (!padded) return 0;
        LaneVectors v;
        uint8_t *out[LANES];
        for (uint32_t j = 0; j < LANES; j++) {
            v.hist[j] = uint32_t(hist[j].hist);
            v.next[j] = hist[j].next;
            v.after[j] = hist[j].after;
            v.code[j] = dec[j].code;
            v.range[j] = dec[j].range;
            v.in[j] = uint32_t(dec[j].in - padded);
            v.end[j] = uint32_t(dec[j].end - padded);
            v.damaged[j] = dec[j].damaged ? ~0u : 0u;
            out[j] = at[j] + from;
        }
        const uint32_t done = fast_lanes_rounds_avx2(m, &v, padded, out, rounds);
        for (uint32_t j = 0; j < LANES; j++) {
            // Only the low 2 (order - 2) + 4 bits of a history are ever
            // read: the vector's 32 bits stand for all of it.
            hist[j].hist = v.hist[j];
            hist[j].next = v.next[j];
            hist[j].after = v.after[j];
            dec[j].code = v.code[j];
            dec[j].range = v.range[j];
            dec[j].in = padded + v.in[j];
            dec[j].damaged = v.damaged[j] != 0;
        }
        return done;
#else
        (void)m, (void)hist, (void)dec, (void)at, (void)from, (void)rounds;
        return 0;
#endif
    }
};

// A lane's coder gets room for 8/3 bits a base: a lane past that loses to
// the packing anyway, so the model is then given up.
uint64_t lane_room(uint64_t bases) { return bases / 3 + 64; }

}  // namespace

FastLaneCut fast_lane_cut(const uint32_t *coded, size_t count, uint64_t nsym) {
    FastLaneCut cut;
    cut.first[0] = 0;
    cut.at[0] = 0;
    uint64_t before = 0;  // coded bases of the reads before r
    size_t r = 0;
    for (uint32_t j = 1; j < LANES; j++) {
        const uint64_t want = j * nsym / LANES;
        while (r < count && before < want) before += coded[r++];
        cut.first[j] = r;
        cut.at[j] = before;
    }
    cut.first[LANES] = count;
    cut.at[LANES] = nsym;
    return cut;
}

void fast_codes_of_reads(const uint8_t *bases, const uint32_t *lengths, size_t count, uint8_t *codes,
                         uint32_t *coded) {
    size_t pos = 0, k = 0;
    for (size_t r = 0; r < count; r++) {
        const size_t k0 = k;
        for (uint32_t i = 0; i < lengths[r]; i++) {
            const uint32_t c = base_code(bases[pos + i]);
            codes[k] = uint8_t(c);
            k += c <= 3;
        }
        coded[r] = uint32_t(k - k0);
        pos += lengths[r];
    }
}

bool fast_coded_per_read(RunReader *exc, const uint32_t *lengths, size_t count, uint64_t nsym,
                         uint32_t *coded) {
    uint64_t pos = 0, total = 0;
    for (size_t r = 0; r < count; r++) {
        const uint64_t end = pos + lengths[r];
        uint64_t excepted = 0;
        // Runs are in order and apart; one may reach into the next read.
        while (exc->start < end) {
            const uint64_t lo = exc->start > pos ? exc->start : pos;
            const uint64_t hi = exc->stop < end ? exc->stop : end;
            excepted += hi - lo;
            if (exc->stop > end) break;
            runs_next(exc);
        }
        coded[r] = uint32_t(lengths[r] - excepted);
        total += coded[r];
        pos = end;
    }
    return total == nsym;
}

size_t fast_lanes_encode(const uint8_t *codes, const uint32_t *coded, size_t count, uint64_t nsym,
                         const FastShape &shape, uint8_t *out, size_t cap) {
    const FastLaneCut cut = fast_lane_cut(coded, count, nsym);
    uint64_t room[LANES], total_room = 0;
    for (uint32_t j = 0; j < LANES; j++) total_room += room[j] = lane_room(cut.at[j + 1] - cut.at[j]);
    uint8_t *buffer = static_cast<uint8_t *>(alloc_bytes(total_room));
    if (!buffer) return 0;
    FastModel m;
    if (!fast_init(&m, shape, nsym)) {
        std::free(buffer);
        return 0;
    }
    RangeEncoder enc[LANES];
    uint8_t *at = buffer;
    for (uint32_t j = 0; j < LANES; j++) {
        rc_enc_start(&enc[j], at, at + room[j]);
        at += room[j];
    }
    // The encoder's codes are only read; the schedule takes them as the
    // decoder's output.
    bool coded_all = run_lanes(&m, coded, count, nsym, const_cast<uint8_t *>(codes), enc, LaneEncoder{});
    fast_free(&m);
    size_t written = 0;
    uint32_t len[LANES];
    for (uint32_t j = 0; j < LANES && coded_all; j++) {
        len[j] = rc_enc_finish(&enc[j]);
        coded_all = !enc[j].overflow;
    }
    if (coded_all) {
        uint8_t *p = out, *end = out + cap;
        bool fits = true;
        for (uint32_t j = 0; j + 1 < LANES && fits; j++) {
            const int k = varint_put_u32(p, end, len[j]);
            fits = k > 0;
            p += k;
        }
        for (uint32_t j = 0; j < LANES && fits; j++) {
            fits = uint64_t(end - p) >= len[j];
            if (fits) std::memcpy(p, enc[j].start, len[j]);
            p += fits ? len[j] : 0;
        }
        if (fits) written = size_t(p - out);
    }
    std::free(buffer);
    return written;
}

bool fast_lanes_decode(const uint8_t *in, size_t n, const uint32_t *coded, size_t count, uint64_t nsym,
                       const FastShape &shape, uint8_t *codes) {
    const uint8_t *p = in, *end = in + n;
    uint32_t len[LANES];
    uint64_t sum = 0;
    for (uint32_t j = 0; j + 1 < LANES; j++) {
        const int k = varint_get_u32(p, end, &len[j]);
        if (k <= 0) return false;
        p += k;
        sum += len[j];
    }
    if (sum > uint64_t(end - p)) return false;
    const size_t body = size_t(end - p);
    len[LANES - 1] = uint32_t(body - sum);
    // The vector kernel reads four bytes at a lane's next one: it gets a
    // copy of the coders' bytes with room past their end.
    LaneDecoder coder;
    uint8_t *padded = nullptr;
    if (vector_allowed(shape.order, CPU_DEC_AVX2) && body <= UINT32_MAX - FAST_VECTOR_PAD) {
        padded = static_cast<uint8_t *>(alloc_bytes(uint64_t(body) + FAST_VECTOR_PAD));
        if (!padded) return false;
        std::memcpy(padded, p, body);
        std::memset(padded + body, 0, FAST_VECTOR_PAD);
        p = padded;
        coder.padded = padded;
    }
    FastModel m;
    bool ok = fast_init(&m, shape, nsym);
    if (ok) {
        RangeDecoder dec[LANES];
        for (uint32_t j = 0; j < LANES; j++) {
            rc_dec_start(&dec[j], p, p + len[j]);
            p += len[j];
        }
        ok = run_lanes(&m, coded, count, nsym, codes, dec, coder);
        fast_free(&m);
        for (uint32_t j = 0; j < LANES && ok; j++) ok = rc_dec_intact(&dec[j]) && dec[j].in == dec[j].end;
    }
    std::free(padded);
    return ok;
}

}  // namespace tessaloom::fastq
