// The frame's C calls driven the way the tests need them: whole buffers
// through the streaming contexts (with chosen in and out piece sizes), and
// the program's own settings.
#pragma once

#include <tessaloom/frame.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Piece sizes for a streaming run: the next input (or output) piece's
// length given the piece's index; null for "everything at once".
using PieceFn = std::function<size_t(size_t index)>;

struct FrameSettings {
    int level = 0;
    uint32_t block_size = 0;
    int threads = 1;
    int codec = -1;  // >= 0: tessaloom_cstream_set_codec(codec, flags)
    uint32_t flags = 0;
};

// One frame of `data` through a compression context, fed in pieces of
// `in_piece` bytes with output room of `out_piece` bytes per call; the
// frame ends with TESSALOOM_END.  Empty (and a test failure) on error.
Bytes stream_compress(const Bytes &data, const FrameSettings &s, const PieceFn &in_piece = nullptr,
                      const PieceFn &out_piece = nullptr);

struct Decoded {
    int code = 0;           // the first negative return, or 0
    std::string message;    // tessaloom_dstream_message() then
    Bytes out;              // the bytes written (also before a failure)
    tessaloom_frame_totals totals{};
};

// A stream through a decompression context, in pieces as above; `last` is
// given with the final piece.
Decoded stream_decompress(const Bytes &framed, int threads = 1, uint64_t memory_limit = 0,
                          int mode = TESSALOOM_DECODE, const PieceFn &in_piece = nullptr,
                          const PieceFn &out_piece = nullptr);

}  // namespace testsupport
