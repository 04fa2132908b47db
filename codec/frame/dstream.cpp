// The decompression context: a state machine over the caller's buffers.
//
// Stream bytes are taken into the piece being read: a file header or a
// record (collected in `piece`), or a block's coded bytes (collected in the
// newest job slot, grown as they arrive, so a record claiming more than
// the input holds costs no more memory than the input).  A complete block
// goes to the workers; the oldest job, once decoded and checked, is written
// out in pieces as the output room allows.  At most `window` jobs are held
// (window_size of the threads the memory limit allows for the frame's block
// size).
//
// A problem found while reading (a damaged record, the input ending inside
// a frame) is reported only after the blocks read before it are written:
// their failure, if any, is the earlier one and is reported instead.  The
// messages are those of the tessaloom program, which prints them.
#include <tessaloom/frame.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/streams.h"

namespace tessaloom::frame {

namespace {

struct DecodeJob : Job {
    BlockRecord rec;
    ByteBuffer coded, raw;
    uint64_t index = 0, offset = 0;
    int code = 0;  // 0, or why the block failed (with `why`)
    Message why;
    const uint8_t *decoded = nullptr;  // the checked bytes: in `raw`, or `coded` for a stored block
};

void run_decode(Job *j, WorkerScratch &) {
    DecodeJob *job = static_cast<DecodeJob *>(j);
    job->raw.clear_failure();
    job->decoded = decode_block_to(job->rec, job->coded.data(), job->raw, job->why);
    job->code = job->decoded ? 0 : job->raw.failed() ? TESSALOOM_FRAME_EMEMORY : TESSALOOM_FRAME_EDAMAGED;
    if (job->code)
        job->why.prefix("block %llu (record at byte %llu): ", (unsigned long long)job->index,
                        (unsigned long long)job->offset);
}

enum class Stage { header, record, coded, finished, failed };

}  // namespace

}  // namespace tessaloom::frame

using namespace tessaloom::frame;
using tessaloom::ByteBuffer;

struct tessaloom_dstream {
    int threads = 1, mode = TESSALOOM_DECODE;
    uint64_t limit = UINT64_MAX;
    Workers workers;
    DecodeJob *slots = nullptr;  // slot_count of them
    size_t slot_count = 0, window = 1, head = 0, flight = 0;
    Stage stage = Stage::header;
    uint8_t piece[kRecordSize];
    size_t have = 0;           // bytes of the header or record in `piece`
    bool switching = false;    // a header read whose block size sets a new window
    int fit = 1;               // threads the frame being switched to may use
    BlockRecord rec;           // the block whose coded bytes are read
    uint64_t coded_have = 0;
    DecodeJob *filling = nullptr;  // its slot (null in list mode)
    uint32_t block_size = 0, frame_block_size = 0;
    uint64_t offset = 0, frames = 0, frame_blocks = 0, frame_raw = 0, blocks_read = 0;
    DecodeJob *out_job = nullptr;
    size_t out_pos = 0;
    int problem = 0;  // a reading problem waiting for the jobs before it
    Message problem_text, message;
    int error = 0;
    tessaloom_frame_totals totals{};
    tessaloom_block_fn fn = nullptr;
    void *fn_ctx = nullptr;
};

namespace {

int set_problem(tessaloom_dstream *ds, int code) {
    ds->problem = code;
    return code;
}

// "block N (record at byte M): <what>"
int block_problem(tessaloom_dstream *ds, int code, const char *what) {
    ds->problem_text.set("block %llu (record at byte %llu): %s", (unsigned long long)ds->blocks_read,
                         (unsigned long long)ds->offset, what);
    return set_problem(ds, code);
}

// Writes the decoded bytes waiting for room; true when none are left.
bool drain(tessaloom_dstream *ds, tessaloom_outbuf *out) {
    DecodeJob *job = ds->out_job;
    if (!job) return true;
    const size_t size = job->rec.raw_size;
    const size_t k = std::min(size - ds->out_pos, out->size - out->pos);
    if (k) std::memcpy(out->dst + out->pos, job->decoded + ds->out_pos, k);
    out->pos += k;
    ds->out_pos += k;
    if (ds->out_pos < size) return false;
    ds->out_job = nullptr;
    ds->totals.raw += size;
    ds->totals.framed += kRecordSize + job->rec.coded_size;
    ++ds->totals.blocks;
    ds->head = (ds->head + 1) % ds->window;
    --ds->flight;
    return true;
}

// Waits for the oldest job and queues its bytes; its failure code if it failed.
int retire(tessaloom_dstream *ds) {
    DecodeJob *job = &ds->slots[ds->head];
    ds->workers.wait(job);
    if (job->code) {
        ds->message = job->why;
        return job->code;
    }
    ds->out_job = job;
    ds->out_pos = 0;
    return 0;
}

// The file header in `piece` (ds->have bytes, all there are when `at_end`).
int read_header(tessaloom_dstream *ds) {
    char where[96] = "";
    if (ds->frames)
        std::snprintf(where, sizeof where, "after the end record at byte %llu: ", (unsigned long long)ds->offset);
    if (ds->have == 0) {
        ds->problem_text.set("empty input: not a tessaloom stream");
        return set_problem(ds, TESSALOOM_FRAME_EFORMAT);
    }
    if (ds->have < 4 || std::memcmp(ds->piece, kMagic, 4) != 0) {
        ds->problem_text.set("%s%s", where,
                             ds->frames ? "trailing data that is not a tessaloom stream"
                                        : "not a tessaloom stream (wrong magic number)");
        return set_problem(ds, TESSALOOM_FRAME_EFORMAT);
    }
    if (ds->have < kFileHeaderSize) {
        ds->problem_text.set("%struncated file header", where);
        return set_problem(ds, TESSALOOM_FRAME_ETRUNCATED);
    }
    if (int e = parse_file_header(ds->piece, ds->block_size, ds->problem_text)) {
        ds->problem_text.prefix("%s", where);
        return set_problem(ds, e);
    }
    if (ds->mode != TESSALOOM_LIST && ds->block_size != ds->frame_block_size) {
        // A frame header claims its block size for a few bytes: the claim
        // is weighed before any block is allocated.  The jobs of the frame
        // before are finished and their buffers freed first, so that two
        // frames' buffers never add up.
        ds->fit = threads_within(ds->limit, ds->threads, ds->block_size);
        if (ds->fit == 0) {
            ds->problem_text.set("%sframe of %u-byte blocks needs %llu MiB, more than the memory limit of %llu MiB",
                                 where, unsigned(ds->block_size),
                                 (unsigned long long)(decode_memory(1, ds->block_size) >> 20),
                                 (unsigned long long)(ds->limit >> 20));
            return set_problem(ds, TESSALOOM_FRAME_EMEMORY);
        }
        ds->switching = true;
    }
    ds->offset += kFileHeaderSize;
    ds->totals.framed += kFileHeaderSize;
    ds->frame_blocks = ds->frame_raw = 0;
    ++ds->frames;
    ds->have = 0;
    ds->stage = Stage::record;
    return 0;
}

// The record in `piece` (ds->have bytes, all there are when short).
int read_record(tessaloom_dstream *ds) {
    if (ds->have < kRecordSize) {
        if (ds->have == 0 && ds->blocks_read == 0) {
            ds->problem_text.set("stream ends before its first block, without an end record");
            return set_problem(ds, TESSALOOM_FRAME_ETRUNCATED);
        }
        if (ds->have == 0) {
            ds->problem_text.set("stream ends after block %llu without an end record",
                                 (unsigned long long)(ds->blocks_read - 1));
            return set_problem(ds, TESSALOOM_FRAME_ETRUNCATED);
        }
        return block_problem(ds, TESSALOOM_FRAME_ETRUNCATED, "truncated record");
    }
    bool is_end = false;
    EndRecord e;
    Message why;
    if (int code = parse_record(ds->piece, ds->block_size, is_end, ds->rec, e, why))
        return block_problem(ds, code, why.text);
    ds->have = 0;
    if (is_end) {
        if (e.blocks != ds->frame_blocks || e.total != ds->frame_raw) {
            ds->problem_text.set("end record at byte %llu announces %llu blocks of %llu bytes, the frame holds %llu "
                                 "blocks of %llu bytes",
                                 (unsigned long long)ds->offset, (unsigned long long)e.blocks,
                                 (unsigned long long)e.total, (unsigned long long)ds->frame_blocks,
                                 (unsigned long long)ds->frame_raw);
            set_problem(ds, TESSALOOM_FRAME_EDAMAGED);
        }
        ds->offset += kRecordSize;
        ds->totals.framed += kRecordSize;
        ds->stage = Stage::header;
        return ds->problem;
    }
    ds->coded_have = 0;
    ds->filling = nullptr;
    ds->stage = Stage::coded;
    return 0;
}

// The block's coded bytes are all there: list it, and decode it.
void block_complete(tessaloom_dstream *ds) {
    const uint64_t index = ds->blocks_read;
    if (ds->fn) {
        tessaloom_block_info info{index,           ds->offset,          ds->rec.codec, ds->rec.flags,
                                  ds->rec.raw_size, ds->rec.coded_size, ds->rec.raw_crc};
        ds->fn(ds->fn_ctx, &info);
    }
    ++ds->blocks_read;
    ++ds->frame_blocks;
    ds->frame_raw += ds->rec.raw_size;
    if (DecodeJob *job = ds->filling) {
        job->rec = ds->rec;
        job->index = index;
        job->offset = ds->offset;
        job->run = run_decode;
        ++ds->flight;
        ds->filling = nullptr;
        ds->workers.submit(job);
    } else {
        ds->totals.raw += ds->rec.raw_size;
        ds->totals.framed += kRecordSize + ds->rec.coded_size;
        ++ds->totals.blocks;
    }
    ds->offset += kRecordSize + ds->rec.coded_size;
    ds->stage = Stage::record;
}

// Takes coded bytes from `in`.  0, or a code when memory is short.
int take_coded(tessaloom_dstream *ds, tessaloom_inbuf *in) {
    const size_t k = size_t(std::min<uint64_t>(ds->rec.coded_size - ds->coded_have, in->size - in->pos));
    if (DecodeJob *job = ds->filling) {
        ByteBuffer &b = job->coded;
        const size_t need = size_t(ds->coded_have) + k;
        // Grown as bytes arrive, doubling, never past the record's claim.
        if (need > b.capacity() &&
            !b.reserve(std::min<size_t>(ds->rec.coded_size, std::max(need, 2 * b.capacity()))))
            return block_problem(ds, TESSALOOM_FRAME_EMEMORY, "out of memory");
        std::memcpy(b.data() + ds->coded_have, in->src + in->pos, k);
        b.resize(need);
    }
    in->pos += k;
    ds->coded_have += k;
    if (ds->coded_have == ds->rec.coded_size) block_complete(ds);
    return 0;
}

// The new frame's window, once the jobs of the frame before are written.
void switch_window(tessaloom_dstream *ds) {
    for (size_t i = 0; i < ds->slot_count; ++i) {
        ds->slots[i].coded.release();
        ds->slots[i].raw.release();
    }
    ds->window = window_size(ds->fit);
    ds->head = 0;
    if (ds->totals.threads == 0 || ds->fit < ds->totals.threads) ds->totals.threads = ds->fit;
    ds->frame_block_size = ds->block_size;
    ds->switching = false;
}

int decompress_step(tessaloom_dstream *ds, tessaloom_outbuf *out, tessaloom_inbuf *in, bool last) {
    for (;;) {
        if (!drain(ds, out)) return 1;
        // A problem waits for the blocks before it.
        if (ds->problem) {
            if (ds->flight == 0) {
                ds->message = ds->problem_text;
                return ds->problem;
            }
            if (int e = retire(ds)) return e;
            continue;
        }
        if (ds->flight > 0 && (ds->stage == Stage::finished || ds->switching || ds->workers.finished(&ds->slots[ds->head]))) {
            if (int e = retire(ds)) return e;
            continue;
        }
        if (ds->switching) switch_window(ds);
        const bool input = in->pos < in->size;
        const bool at_end = last && !input;
        switch (ds->stage) {
        case Stage::finished:
            if (input) {
                ds->message.set("input after the end of the stream");
                return TESSALOOM_FRAME_ESTAGE;
            }
            return 0;
        case Stage::header:
            if (ds->have < kFileHeaderSize && input) {
                const size_t k = std::min(kFileHeaderSize - ds->have, in->size - in->pos);
                std::memcpy(ds->piece + ds->have, in->src + in->pos, k);
                in->pos += k;
                ds->have += k;
                // A foreign magic number needs no more bytes to be refused.
                if (ds->have >= 4 && std::memcmp(ds->piece, kMagic, 4) != 0) read_header(ds);
                continue;
            }
            if (ds->have == kFileHeaderSize || at_end) {
                if (at_end && ds->have == 0 && ds->frames > 0) {
                    ds->stage = Stage::finished;
                    continue;
                }
                read_header(ds);
                continue;
            }
            return 0;
        case Stage::record:
            if (ds->have < kRecordSize && input) {
                const size_t k = std::min(kRecordSize - ds->have, in->size - in->pos);
                std::memcpy(ds->piece + ds->have, in->src + in->pos, k);
                in->pos += k;
                ds->have += k;
                continue;
            }
            if (ds->have == kRecordSize || at_end) {
                read_record(ds);
                continue;
            }
            return 0;
        case Stage::coded:
            if (ds->mode != TESSALOOM_LIST && !ds->filling) {
                if (ds->flight == ds->window) {
                    if (int e = retire(ds)) return e;
                    continue;
                }
                ds->filling = &ds->slots[(ds->head + ds->flight) % ds->window];
                ds->filling->coded.clear();
            }
            if (input || ds->coded_have == ds->rec.coded_size) {
                take_coded(ds, in);
                continue;
            }
            if (at_end) {
                block_problem(ds, TESSALOOM_FRAME_ETRUNCATED, "truncated coded data");
                continue;
            }
            return 0;
        case Stage::failed: return TESSALOOM_FRAME_ESTAGE;
        }
    }
}

}  // namespace

extern "C" {

tessaloom_dstream *tessaloom_dstream_create(int threads, uint64_t memory_limit, int mode) {
    if (threads < 0 || threads > kMaxThreads || (mode != TESSALOOM_DECODE && mode != TESSALOOM_LIST)) return nullptr;
    void *mem = std::calloc(1, sizeof(tessaloom_dstream));
    if (!mem) return nullptr;
    tessaloom_dstream *ds = new (mem) tessaloom_dstream();
    ds->threads = threads ? threads : 1;
    ds->limit = memory_limit ? memory_limit : UINT64_MAX;
    ds->mode = mode;
    ds->slot_count = mode == TESSALOOM_LIST ? 1 : window_size(ds->threads);
    ds->slots = static_cast<DecodeJob *>(std::calloc(ds->slot_count, sizeof(DecodeJob)));
    if (!ds->slots || !ds->workers.start(mode == TESSALOOM_LIST ? 1 : ds->threads)) {
        tessaloom_dstream_free(ds);
        return nullptr;
    }
    for (size_t i = 0; i < ds->slot_count; ++i) new (&ds->slots[i]) DecodeJob();
    return ds;
}

void tessaloom_dstream_on_block(tessaloom_dstream *ds, tessaloom_block_fn fn, void *ctx) {
    if (!ds) return;
    ds->fn = fn;
    ds->fn_ctx = ctx;
}

int tessaloom_dstream_decompress(tessaloom_dstream *ds, tessaloom_outbuf *out, tessaloom_inbuf *in, int last) {
    if (!ds || !out || !in || out->pos > out->size || in->pos > in->size || (!out->dst && out->size) ||
        (!in->src && in->size))
        return TESSALOOM_FRAME_EARGUMENT;
    if (ds->error) return TESSALOOM_FRAME_ESTAGE;
    ds->message.clear();
    const int r = decompress_step(ds, out, in, last != 0);
    if (r < 0) {
        ds->error = r;
        ds->stage = Stage::failed;
    }
    return r;
}

const char *tessaloom_dstream_message(const tessaloom_dstream *ds) { return ds ? ds->message.text : ""; }

void tessaloom_dstream_totals(const tessaloom_dstream *ds, tessaloom_frame_totals *t) {
    if (ds && t) *t = ds->totals;
}

void tessaloom_dstream_free(tessaloom_dstream *ds) {
    if (!ds) return;
    ds->workers.stop();
    if (ds->slots) {
        for (size_t i = 0; i < ds->slot_count; ++i) ds->slots[i].~DecodeJob();
        std::free(ds->slots);
    }
    ds->~tessaloom_dstream();
    std::free(ds);
}

}  // extern "C"
