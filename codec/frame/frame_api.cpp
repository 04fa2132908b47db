// The frame's remaining C calls: the texts, the decoder's memory
// accounting, and the one-shot decoding and size query, both through a
// decompression context on one thread.
#include <tessaloom/frame.h>

#include <algorithm>

#include "frame/format.h"
#include "frame/streams.h"

namespace tessaloom::frame {

uint64_t decode_memory(int threads, uint32_t block_size) {
    return uint64_t(window_size(std::max(1, threads))) * 2 * block_size;
}

int threads_within(uint64_t limit, int threads, uint32_t block_size) {
    for (int t = std::max(1, threads); t >= 1; --t)
        if (decode_memory(t, block_size) <= limit) return t;
    return 0;
}

}  // namespace tessaloom::frame

extern "C" {

uint64_t tessaloom_frame_decode_memory(int threads, uint32_t block_size) {
    using namespace tessaloom::frame;
    return decode_memory(std::min(std::max(threads, 1), kMaxThreads), block_size);
}

const char *tessaloom_frame_error_text(int code) {
    switch (code) {
    case TESSALOOM_FRAME_OK: return "success";
    case TESSALOOM_FRAME_EARGUMENT: return "argument out of range";
    case TESSALOOM_FRAME_EMEMORY: return "out of memory, or over the memory limit";
    case TESSALOOM_FRAME_EDSTSIZE: return "output larger than the room given";
    case TESSALOOM_FRAME_EFORMAT: return "not a tessaloom stream, or a version this library does not read";
    case TESSALOOM_FRAME_EDAMAGED: return "damaged stream";
    case TESSALOOM_FRAME_ETRUNCATED: return "truncated stream";
    case TESSALOOM_FRAME_ESTAGE: return "call out of order";
    }
    return "unknown error code";
}

const char *tessaloom_frame_codec_name(int codec) {
    return codec >= 0 && codec <= 255 ? tessaloom::frame::codec_name(uint8_t(codec)) : nullptr;
}

int64_t tessaloom_frame_content_size(const uint8_t *src, size_t n) {
    if (!src && n) return -1;
    tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_LIST);
    if (!ds) return -1;
    tessaloom_inbuf in{src, n, 0};
    tessaloom_outbuf out{nullptr, 0, 0};
    const int r = tessaloom_dstream_decompress(ds, &out, &in, 1);
    tessaloom_frame_totals t;
    tessaloom_dstream_totals(ds, &t);
    tessaloom_dstream_free(ds);
    return r == 0 && t.raw <= uint64_t(INT64_MAX) ? int64_t(t.raw) : -1;
}

int tessaloom_frame_decompress(uint8_t *dst, size_t *dst_size, const uint8_t *src, size_t n) {
    if (!dst_size) return TESSALOOM_FRAME_EARGUMENT;
    if ((!src && n) || (!dst && *dst_size)) {
        *dst_size = 0;
        return TESSALOOM_FRAME_EARGUMENT;
    }
    tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_DECODE);
    if (!ds) {
        *dst_size = 0;
        return TESSALOOM_FRAME_EMEMORY;
    }
    tessaloom_inbuf in{src, n, 0};
    tessaloom_outbuf out{dst, *dst_size, 0};
    const int r = tessaloom_dstream_decompress(ds, &out, &in, 1);
    tessaloom_dstream_free(ds);
    *dst_size = out.pos;
    return r == 1 ? TESSALOOM_FRAME_EDSTSIZE : r;
}

}  // extern "C"
