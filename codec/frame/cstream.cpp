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
#include "frame/streams.h"

namespace tessaloom::frame {

bool encode_one(const uint8_t *in, uint32_t n, const EncodeSettings &s, WorkerScratch &ws, ByteBuffer &coded,
                BlockRecord &rec) {
    coded.clear_failure();
    const Spec spec = s.automatic ? choose_for_level(in, n, s.level, ws.o1, coded) : s.spec;
    if (ws.o1.failed() || coded.failed()) return false;
    return encode_block(in, n, spec, coded, rec);
}

namespace {

struct EncodeJob : Job {
    const EncodeSettings *settings = nullptr;
    ByteBuffer raw, coded;
    uint32_t n = 0;
    BlockRecord rec;
    bool ok = false;
};

void run_encode(Job *j, WorkerScratch &ws) {
    EncodeJob *job = static_cast<EncodeJob *>(j);
    job->ok = encode_one(job->raw.data(), job->n, *job->settings, ws, job->coded, job->rec);
}

}  // namespace

}  // namespace tessaloom::frame

using namespace tessaloom::frame;
using tessaloom::ByteBuffer;

struct tessaloom_cstream {
    EncodeSettings settings;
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

void submit_fill(tessaloom_cstream *cs) {
    EncodeJob *job = &cs->slots[(cs->head + cs->flight) % cs->window];
    job->n = cs->fill;
    job->settings = &cs->settings;
    job->run = run_encode;
    cs->fill = 0;
    ++cs->flight;
    cs->workers.submit(job);
}

int compress_step(tessaloom_cstream *cs, tessaloom_outbuf *out, tessaloom_inbuf *in, int op) {
    for (;;) {
        if (!drain(cs, out)) return 1;
        const bool input = in->pos < in->size;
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
            const size_t k = std::min(size_t(cs->settings.block_size - cs->fill), in->size - in->pos);
            std::memcpy(job->raw.data() + cs->fill, in->src + in->pos, k);
            in->pos += k;
            cs->fill += uint32_t(k);
            if (cs->fill == cs->settings.block_size) submit_fill(cs);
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
            submit_fill(cs);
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
    if (block_size == 0) block_size = kDefaultBlockSize;
    if (block_size < kMinBlockSize || block_size > kMaxBlockSize) return nullptr;
    void *mem = std::calloc(1, sizeof(tessaloom_cstream));
    if (!mem) return nullptr;
    tessaloom_cstream *cs = new (mem) tessaloom_cstream();
    cs->settings.block_size = block_size;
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
    if (!cs || !tessaloom_frame_codec_name(codec)) return TESSALOOM_FRAME_EARGUMENT;
    if (cs->started || cs->error) return TESSALOOM_FRAME_ESTAGE;
    cs->settings.automatic = false;
    cs->settings.spec = {Codec(codec), codec == TESSALOOM_FRAME_STORED ? 0 : flags};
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
    if (!level_ok(level) || (!src && n) || (!dst && cap)) return 0;
    EncodeSettings s;
    s.level = level ? level : kDefaultLevel;
    WorkerScratch ws;
    ByteBuffer coded;
    size_t pos = 0;
    if (cap < kFileHeaderSize) return 0;
    write_file_header(dst, s.block_size);
    pos += kFileHeaderSize;
    uint64_t blocks = 0;
    for (size_t at = 0; at < n;) {
        const uint32_t len = uint32_t(std::min(n - at, size_t(s.block_size)));
        BlockRecord rec;
        if (!encode_one(src + at, len, s, ws, coded, rec)) return 0;
        if (cap - pos < kRecordSize || cap - pos - kRecordSize < coded.size()) return 0;
        write_block_record(dst + pos, rec);
        std::memcpy(dst + pos + kRecordSize, coded.data(), coded.size());
        pos += kRecordSize + coded.size();
        at += len;
        ++blocks;
    }
    if (cap - pos < kRecordSize) return 0;
    write_end_record(dst + pos, {blocks, uint64_t(n)});
    return pos + kRecordSize;
}

}  // extern "C"
