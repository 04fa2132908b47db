#include "support/frame_calls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

namespace {

size_t piece(const PieceFn &f, size_t index, size_t left) {
    if (!f) return left;
    return std::min(left, std::max<size_t>(1, f(index)));
}

}  // namespace

Bytes stream_compress(const Bytes &data, const FrameSettings &s, const PieceFn &in_piece,
                      const PieceFn &out_piece) {
    tessaloom_cstream *cs = tessaloom_cstream_create(s.level, s.block_size, s.threads);
    EXPECT_TRUE(cs);
    if (!cs) return {};
    if (s.codec >= 0) {
        EXPECT_EQ(tessaloom_cstream_set_codec(cs, s.codec, s.flags), 0);
    }
    Bytes framed;
    Bytes room(tessaloom_frame_bound(data.size()));
    size_t at = 0, in_index = 0, out_index = 0;
    bool ok = true;
    for (;;) {
        const size_t k = piece(in_piece, in_index++, data.size() - at);
        const bool final_piece = at + k == data.size();
        tessaloom_inbuf in{data.data() + at, k, 0};
        const int op = final_piece ? TESSALOOM_END : TESSALOOM_CONTINUE;
        int r;
        do {
            const size_t room_size = out_piece ? std::max<size_t>(1, out_piece(out_index++)) : room.size();
            if (room.size() < room_size) room.resize(room_size);
            tessaloom_outbuf out{room.data(), room_size, 0};
            r = tessaloom_cstream_compress(cs, &out, &in, op);
            framed.insert(framed.end(), room.data(), room.data() + out.pos);
        } while (r == 1);
        EXPECT_EQ(r, 0);
        if (r != 0) ok = false;
        EXPECT_EQ(in.pos, in.size);
        at += in.pos;
        if (final_piece || !ok) break;
    }
    tessaloom_cstream_free(cs);
    return ok ? framed : Bytes{};
}

Decoded stream_decompress(const Bytes &framed, int threads, uint64_t memory_limit, int mode,
                          const PieceFn &in_piece, const PieceFn &out_piece) {
    Decoded d;
    tessaloom_dstream *ds = tessaloom_dstream_create(threads, memory_limit, mode);
    EXPECT_TRUE(ds);
    if (!ds) {
        d.code = TESSALOOM_FRAME_EMEMORY;
        return d;
    }
    Bytes room(1 << 16);
    size_t at = 0, in_index = 0, out_index = 0;
    for (;;) {
        const size_t k = piece(in_piece, in_index++, framed.size() - at);
        const bool last = at + k == framed.size();
        tessaloom_inbuf in{framed.data() + at, k, 0};
        int r;
        do {
            const size_t room_size = out_piece ? std::max<size_t>(1, out_piece(out_index++)) : room.size();
            if (room.size() < room_size) room.resize(room_size);
            tessaloom_outbuf out{room.data(), room_size, 0};
            r = tessaloom_dstream_decompress(ds, &out, &in, last);
            d.out.insert(d.out.end(), room.data(), room.data() + out.pos);
        } while (r == 1);
        if (r < 0) {
            d.code = r;
            d.message = tessaloom_dstream_message(ds);
            break;
        }
        EXPECT_EQ(in.pos, in.size);
        at += in.pos;
        if (last) break;
    }
    tessaloom_dstream_totals(ds, &d.totals);
    tessaloom_dstream_free(ds);
    return d;
}

}  // namespace testsupport
