// The compression context and the one-shot compression.
//
// The context is a state machine over the caller's buffers.  Input fills
// the newest job slot; a full slot is handed to the workers; the oldest job
// is written out once it has run, its record and coded bytes in pieces as
// the output room allows.  The slots form a ring of `window` jobs: the one
// being filled is the slot after the jobs in flight, so at most `window`
// blocks (raw bytes and coded bytes) are held whatever the input's length,
// and input is refused (return 1) only while the window is full and the
// oldest job cannot be written for want of room.  Jobs leave strictly in
// the order they were filled and each block is coded on its own, so the
// frame does not depend on the thread count; with one thread a job runs
// inside submit(), on the calling thread.
#include <tessaloom/frame.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/levels.h"
#include "frame/records.h"
#include "frame/streams.h"

namespace tessaloom::frame {

namespace {

// Levels below this one skip the raw comparison when the FASTQ block is
// clearly smaller (kClearWin of the text's estimated order-1 size).
constexpr int kAlwaysCompareLevel = 7;
constexpr double kClearWin = 0.75;

// Whether coding the text as raw bytes can be skipped: the codecs of levels
// 1 to 6 are static order-0 and order-1 tables, which reach about the
// order-1 entropy and less only through runs (which FASTQ text, whose
// streams the transform has taken apart, seldom has).  A FASTQ block well
// below that estimate cannot lose to them; the sample costs a small part
// of a raw encode.
bool fastq_clearly_wins(const uint8_t *in, uint32_t n, uint32_t fastq_size, int level, Order1Counts &o1) {
    if (level >= kAlwaysCompareLevel) return false;
    const BlockStats st = measure_sample(in, n, o1);
    if (o1.failed() || st.runs > 0.5) return false;
    return double(fastq_size) * 8 < kClearWin * st.h1 * double(n);
}

}  // namespace

bool encode_one(const uint8_t *in, uint32_t n, const EncodeSettings &s, WorkerScratch &ws, ByteBuffer &coded,
                ByteBuffer &alt, BlockRecord &rec) {
    coded.clear_failure();
    BlockRecord fastq_rec;
    const bool transformed = s.fastq && encode_fastq(in, n, s.level, alt, fastq_rec);
    if (transformed && s.compare && fastq_clearly_wins(in, n, fastq_rec.coded_size, s.level, ws.o1)) {
        rec = fastq_rec;
        coded.swap(alt);
        return true;
    }
    if (!transformed || s.compare) {
        const Spec spec = s.automatic ? choose_for_level(in, n, s.level, ws.o1, coded) : s.spec;
        if (ws.o1.failed() || coded.failed() || !encode_block(in, n, spec, coded, rec)) return false;
    }
    if (transformed && (!s.compare || fastq_rec.coded_size < rec.coded_size)) {
        rec = fastq_rec;
        coded.swap(alt);
    }
    return true;
}

namespace {

struct EncodeJob : Job {
    const EncodeSettings *settings = nullptr;
    ByteBuffer raw, coded, alt;
    uint32_t n = 0;
    BlockRecord rec;
    bool ok = false;
};

void run_encode(Job *j, WorkerScratch &ws) {
    EncodeJob *job = static_cast<EncodeJob *>(j);
    job->ok = encode_one(job->raw.data(), job->n, *job->settings, ws, job->coded, job->alt, job->rec);
}

}  // namespace

}  // namespace tessaloom::frame

using namespace tessaloom::frame;
using tessaloom::ByteBuffer;

struct tessaloom_cstream {
    EncodeSettings settings;
    int format = TESSALOOM_FORMAT_AUTO;
    bool block_size_given = false;  // created with a block size, not 0
    bool decided = false;           // the format known, the block size with it
    // Bytes taken but in no slot yet, from `carry_pos` on: the first block's
    // worth while the format is not decided, and the tail of a FASTQ block
    // cut at its last record.
    ByteBuffer carry;
    size_t carry_pos = 0;
    int threads = 1;
    size_t window = 1;
    EncodeJob *slots = nullptr;  // `window` of them
    Workers workers;
    size_t head = 0, flight = 0;  // the oldest job in flight, and how many
    uint32_t fill = 0;            // bytes in the slot after them
    bool started = false;         // input taken: the codec is fixed
    bool frame_open = false;      // its header written, its end not yet
    bool just_ended = false;      // an end record written, no input since
    // Output waiting for room: `pending` bytes, then the coded bytes of
    // `out_job` from `coded_pos`.
    uint8_t pending[kRecordSize];
    size_t pending_len = 0, pending_pos = 0;
    EncodeJob *out_job = nullptr;
    size_t coded_pos = 0;
    uint64_t frame_blocks = 0, frame_raw = 0;
    tessaloom_frame_totals totals{};
    int error = 0;
};

namespace {

void queue_pending(tessaloom_cstream *cs, size_t len) {
    cs->pending_len = len;
    cs->pending_pos = 0;
    cs->totals.framed += len;
}

// Writes what waits for room; true when nothing is left waiting.
bool drain(tessaloom_cstream *cs, tessaloom_outbuf *out) {
    if (cs->pending_pos < cs->pending_len) {
        const size_t k = std::min(cs->pending_len - cs->pending_pos, out->size - out->pos);
        std::memcpy(out->dst + out->pos, cs->pending + cs->pending_pos, k);
        out->pos += k;
        cs->pending_pos += k;
        if (cs->pending_pos < cs->pending_len) return false;
    }
    if (EncodeJob *job = cs->out_job) {
        const size_t size = job->coded.size();
        const size_t k = std::min(size - cs->coded_pos, out->size - out->pos);
        if (k) std::memcpy(out->dst + out->pos, job->coded.data() + cs->coded_pos, k);
        out->pos += k;
        cs->coded_pos += k;
        if (cs->coded_pos < size) return false;
        cs->out_job = nullptr;
        cs->head = (cs->head + 1) % cs->window;
        --cs->flight;
    }
    return true;
}

// Waits for the oldest job and queues its record and coded bytes.
int retire(tessaloom_cstream *cs) {
    EncodeJob *job = &cs->slots[cs->head];
    cs->workers.wait(job);
    if (!job->ok) return TESSALOOM_FRAME_EMEMORY;
    write_block_record(cs->pending, job->rec);
    queue_pending(cs, kRecordSize);
    cs->out_job = job;
    cs->coded_pos = 0;
    cs->totals.framed += job->coded.size();
    cs->totals.raw += job->n;
    ++cs->totals.blocks;
    ++cs->frame_blocks;
    cs->frame_raw += job->n;
    return 0;
}

// Hands the filling slot to the workers.  FASTQ text is cut at its last
// whole record (`at_end`: nothing is known to follow, as on a flush) and
// the rest goes back ahead of what is carried.  False when memory ran
// short.
bool submit_fill(tessaloom_cstream *cs, bool at_end) {
    EncodeJob *job = &cs->slots[(cs->head + cs->flight) % cs->window];
    if (cs->settings.fastq) {
        const size_t cut = fastq_block_cut(job->raw.data(), cs->fill, at_end && cs->carry_pos == cs->carry.size());
        if (cut < cs->fill) {
            const size_t rest = cs->carry.size() - cs->carry_pos, tail = cs->fill - cut;
            ByteBuffer next;
            if (!next.resize(tail + rest)) return false;
            std::memcpy(next.data(), job->raw.data() + cut, tail);
            if (rest) std::memcpy(next.data() + tail, cs->carry.data() + cs->carry_pos, rest);
            cs->carry.swap(next);
            cs->carry_pos = 0;
            cs->fill = uint32_t(cut);
        }
    }
    job->n = cs->fill;
    job->settings = &cs->settings;
    job->run = run_encode;
    cs->fill = 0;
    ++cs->flight;
    cs->workers.submit(job);
    return true;
}

// The format, from the first block's worth of input when it is automatic,
// and the block size that goes with it.
void decide(tessaloom_cstream *cs, bool at_end) {
    EncodeSettings &s = cs->settings;
    s.fastq = cs->format == TESSALOOM_FORMAT_FASTQ ||
              (cs->format == TESSALOOM_FORMAT_AUTO && s.automatic &&
               starts_with_fastq(cs->carry.data(), cs->carry.size(), at_end));
    s.compare = cs->format == TESSALOOM_FORMAT_AUTO;
    if (s.fastq && !cs->block_size_given) s.block_size = kFastqBlockSize;
    cs->decided = true;
}

// Bytes to look at before deciding: the first block's worth.
size_t sniff_size(const tessaloom_cstream *cs) {
    return cs->block_size_given ? cs->settings.block_size : kFastqBlockSize;
}

int compress_step(tessaloom_cstream *cs, tessaloom_outbuf *out, tessaloom_inbuf *in, int op) {
    for (;;) {
        if (!drain(cs, out)) return 1;
        if (!cs->decided) {
            // Automatic: the first block's worth is held until it is all
            // there, or the input is flushed or ended.
            if (cs->format == TESSALOOM_FORMAT_AUTO && cs->settings.automatic) {
                const size_t want = sniff_size(cs), have = cs->carry.size();
                if (in->pos < in->size && have < want) {
                    const size_t k = std::min(want - have, in->size - in->pos);
                    if (!cs->carry.resize(have + k)) return TESSALOOM_FRAME_EMEMORY;
                    std::memcpy(cs->carry.data() + have, in->src + in->pos, k);
                    in->pos += k;
                    cs->started = true;
                    continue;
                }
                if (have < want && op == TESSALOOM_CONTINUE) return 0;
            }
            decide(cs, op != TESSALOOM_CONTINUE && in->pos == in->size);
        }
        const size_t carried = cs->carry.size() - cs->carry_pos;
        const bool input = in->pos < in->size || carried > 0;
        if (!cs->frame_open && (input || (op != TESSALOOM_CONTINUE && !cs->just_ended))) {
            write_file_header(cs->pending, cs->settings.block_size);
            queue_pending(cs, kFileHeaderSize);
            cs->frame_open = true;
            cs->just_ended = false;
            cs->frame_blocks = cs->frame_raw = 0;
            continue;
        }
        if (input) {
            cs->started = true;
            if (cs->flight == cs->window) {
                if (int e = retire(cs)) return e;
                continue;
            }
            EncodeJob *job = &cs->slots[(cs->head + cs->flight) % cs->window];
            if (!job->raw.resize(cs->settings.block_size)) return TESSALOOM_FRAME_EMEMORY;
            // What is carried goes first.
            const uint8_t *from = carried ? cs->carry.data() + cs->carry_pos : in->src + in->pos;
            const size_t k = std::min(size_t(cs->settings.block_size - cs->fill), carried ? carried : in->size - in->pos);
            std::memcpy(job->raw.data() + cs->fill, from, k);
            if (carried) {
                cs->carry_pos += k;
            } else {
                in->pos += k;
            }
            cs->fill += uint32_t(k);
            if (cs->fill == cs->settings.block_size && !submit_fill(cs, false)) return TESSALOOM_FRAME_EMEMORY;
            continue;
        }
        if (op == TESSALOOM_CONTINUE) {
            // Blocks already coded leave while there is room, without waiting.
            if (cs->flight > 0 && cs->workers.finished(&cs->slots[cs->head])) {
                if (int e = retire(cs)) return e;
                continue;
            }
            return 0;
        }
        if (cs->fill > 0) {
            if (!submit_fill(cs, true)) return TESSALOOM_FRAME_EMEMORY;
            continue;
        }
        if (cs->flight > 0) {
            if (int e = retire(cs)) return e;
            continue;
        }
        if (op == TESSALOOM_END && cs->frame_open) {
            write_end_record(cs->pending, {cs->frame_blocks, cs->frame_raw});
            queue_pending(cs, kRecordSize);
            cs->frame_open = false;
            cs->just_ended = true;
            continue;
        }
        return 0;
    }
}

bool level_ok(int level) { return level >= 0 && level <= kMaxLevel; }

}  // namespace

extern "C" {

tessaloom_cstream *tessaloom_cstream_create(int level, uint32_t block_size, int threads) {
    if (!level_ok(level) || threads < 0 || threads > kMaxThreads) return nullptr;
    const bool given = block_size != 0;
    if (block_size == 0) block_size = kDefaultBlockSize;
    if (block_size < kMinBlockSize || block_size > kMaxBlockSize) return nullptr;
    void *mem = std::calloc(1, sizeof(tessaloom_cstream));
    if (!mem) return nullptr;
    tessaloom_cstream *cs = new (mem) tessaloom_cstream();
    cs->settings.block_size = block_size;
    cs->block_size_given = given;
    cs->settings.level = level ? level : kDefaultLevel;
    cs->threads = threads ? threads : 1;
    cs->window = window_size(cs->threads);
    cs->slots = static_cast<EncodeJob *>(std::calloc(cs->window, sizeof(EncodeJob)));
    if (!cs->slots || !cs->workers.start(cs->threads)) {
        tessaloom_cstream_free(cs);
        return nullptr;
    }
    for (size_t i = 0; i < cs->window; ++i) new (&cs->slots[i]) EncodeJob();
    return cs;
}

int tessaloom_cstream_set_codec(tessaloom_cstream *cs, int codec, uint32_t flags) {
    // A FASTQ block is chosen by the format, never fixed.
    if (!cs || !tessaloom_frame_codec_name(codec) || codec == TESSALOOM_FRAME_FASTQ) return TESSALOOM_FRAME_EARGUMENT;
    if (cs->started || cs->error) return TESSALOOM_FRAME_ESTAGE;
    cs->settings.automatic = false;
    cs->settings.spec = {Codec(codec), codec == TESSALOOM_FRAME_STORED ? 0 : flags};
    return 0;
}

int tessaloom_cstream_set_format(tessaloom_cstream *cs, int format) {
    if (!cs || format < TESSALOOM_FORMAT_AUTO || format > TESSALOOM_FORMAT_RAW) return TESSALOOM_FRAME_EARGUMENT;
    if (cs->started || cs->error) return TESSALOOM_FRAME_ESTAGE;
    cs->format = format;
    return 0;
}

int tessaloom_cstream_compress(tessaloom_cstream *cs, tessaloom_outbuf *out, tessaloom_inbuf *in, int op) {
    if (!cs || !out || !in || op < TESSALOOM_CONTINUE || op > TESSALOOM_END || out->pos > out->size ||
        in->pos > in->size || (!out->dst && out->size) || (!in->src && in->size))
        return TESSALOOM_FRAME_EARGUMENT;
    if (cs->error) return TESSALOOM_FRAME_ESTAGE;
    const int r = compress_step(cs, out, in, op);
    if (r < 0) cs->error = r;
    return r;
}

void tessaloom_cstream_totals(const tessaloom_cstream *cs, tessaloom_frame_totals *t) {
    if (cs && t) *t = cs->totals;
}

void tessaloom_cstream_free(tessaloom_cstream *cs) {
    if (!cs) return;
    cs->workers.stop();
    if (cs->slots) {
        for (size_t i = 0; i < cs->window; ++i) cs->slots[i].~EncodeJob();
        std::free(cs->slots);
    }
    cs->~tessaloom_cstream();
    std::free(cs);
}

size_t tessaloom_frame_bound(size_t n) {
    // Every block is stored at worst (the encoder stores what does not
    // shrink), so a frame holds n bytes, a record per block and the header
    // and end record; blocks of the default size are the most records.
    const uint64_t blocks = (uint64_t(n) + kDefaultBlockSize - 1) / kDefaultBlockSize;
    const uint64_t bound = uint64_t(n) + blocks * kRecordSize + kFileHeaderSize + kRecordSize;
    return bound < uint64_t(n) || bound > uint64_t(SIZE_MAX) ? 0 : size_t(bound);
}

size_t tessaloom_frame_compress(uint8_t *dst, size_t cap, const uint8_t *src, size_t n, int level) {
    // A default context on one thread, so that the frame is the one the
    // program and every default context write (the format AUTO, FASTQ text
    // in FASTQ blocks); the whole input and all the room in one END call.
    // A return of 1 asks for more room than cap: the frame does not fit.
    if (!level_ok(level) || (!src && n) || (!dst && cap)) return 0;
    tessaloom_cstream *cs = tessaloom_cstream_create(level, 0, 1);
    if (!cs) return 0;
    tessaloom_inbuf in{src, n, 0};
    tessaloom_outbuf out{dst, cap, 0};
    const int r = tessaloom_cstream_compress(cs, &out, &in, TESSALOOM_END);
    tessaloom_cstream_free(cs);
    return r == 0 ? out.pos : 0;
}

}  // extern "C"
