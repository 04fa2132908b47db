// Hostile streams into the frame's decoder.  Bytes 0 to 3 choose the second
// run's threads, input and output piece sizes and mode (decode or list); the
// rest is the stream.  Each piece of input and room of output is an exact
// buffer, so a read or write past one faults.  Both runs (one thread, the
// whole stream; the carved settings) give the same outcome, message and
// bytes; a decoded stream's size is what the size query reports.  The
// memory limit (4 MiB) keeps blocks at 2 MiB or less: larger ones are
// refused from their frame header, before any allocation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "tessaloom/frame.h"

using namespace fuzzsupport;

namespace {

constexpr uint64_t kLimit = uint64_t(4) << 20;

struct Outcome {
    int code = 0;
    std::string message;
    std::vector<uint8_t> out;
    tessaloom_frame_totals totals{};
};

Outcome run(const uint8_t *s, size_t n, int threads, size_t in_piece, size_t out_piece, int mode) {
    Outcome o;
    tessaloom_dstream *ds = tessaloom_dstream_create(threads, kLimit, mode);
    FUZZ_CHECK(ds, "a context for small limits");
    for (size_t at = 0;;) {
        const size_t k = std::min(in_piece, n - at);
        ExactBuffer piece(k);
        if (k) std::memcpy(piece.data(), s + at, k);
        const bool last = at + k == n;
        tessaloom_inbuf in{piece.data(), k, 0};
        int r;
        do {
            ExactBuffer room(out_piece);
            tessaloom_outbuf out{room.data(), out_piece, 0};
            r = tessaloom_dstream_decompress(ds, &out, &in, last);
            FUZZ_CHECK(out.pos <= out_piece && in.pos <= k, "positions stay in their buffers");
            o.out.insert(o.out.end(), room.data(), room.data() + out.pos);
        } while (r == 1);
        if (r < 0) {
            o.code = r;
            o.message = tessaloom_dstream_message(ds);
            FUZZ_CHECK(!o.message.empty(), "a failure says what and where");
            break;
        }
        FUZZ_CHECK(in.pos == k, "success takes all of the input");
        at += k;
        if (last) break;
    }
    tessaloom_dstream_totals(ds, &o.totals);
    tessaloom_dstream_free(ds);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Carver c(data, size);
    const int threads = 1 + c.u8() % 4;
    const size_t in_piece = 1 + size_t(c.u8()) * 37;
    const size_t out_piece = 1 + size_t(c.u8()) * 53;
    const int mode = c.u8() & 1 ? TESSALOOM_LIST : TESSALOOM_DECODE;
    const uint8_t *s = c.rest();
    const size_t n = c.rest_size();
    const Outcome whole = run(s, n, 1, n ? n : 1, size_t(4) << 20, TESSALOOM_DECODE);
    const Outcome carved = run(s, n, threads, in_piece, out_piece, mode);
    const int64_t listed = tessaloom_frame_content_size(s, n);
    if (mode == TESSALOOM_DECODE) {
        FUZZ_CHECK(carved.code == whole.code, "the same outcome for any pieces and threads");
        FUZZ_CHECK(carved.message == whole.message, "the same message for any pieces and threads");
        FUZZ_CHECK(carved.out == whole.out, "the same bytes for any pieces and threads");
    } else {
        FUZZ_CHECK(carved.out.empty(), "listing writes nothing");
        FUZZ_CHECK((carved.code == 0) == (listed >= 0), "the listing and the size query agree");
        if (whole.code == 0) FUZZ_CHECK(carved.code == 0, "what decodes lists");
    }
    if (whole.code == 0) {
        FUZZ_CHECK(listed == int64_t(whole.out.size()), "the size query gives the decoded size");
        FUZZ_CHECK(whole.totals.raw == whole.out.size() && whole.totals.framed == n, "the totals count the stream");
    }
    return 0;
}
