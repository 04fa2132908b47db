// Encoding entry points of the adaptive arithmetic container.
//
// Read this first: the output is written front to back.  Every header byte
// is checked against the capacity; the payload coder runs only when the room
// left is at least range_payload_limit(n), and gives up (the data are then
// stored) rather than pass the room.  The data are stored as they are
// whenever the payload is not shorter, so a stream never exceeds the header
// plus the data.  A capacity that can hold neither is refused.
#include <cstdlib>
#include <cstring>

#include "container/plain_encode.h"
#include "container/stripe.h"
#include "range/container.h"
#include "tessaloom/range.h"

namespace tessaloom {
namespace {

// Flags byte, length, optional packing, then a payload or the data.
uint8_t *encode_main(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                     uint32_t wf, uint32_t *out_size) {
    uint64_t h = 0;
    if (!stream_head_put(out, cap, uint8_t(wf), in_size, &h)) return nullptr;

    const uint8_t *d = in;
    uint32_t n = in_size;
    PackingSection pack;
    if (wf & FLAG_PACK) {
        if (!packing_section_put(d, n, nullptr, out, cap, &h, &pack)) return nullptr;
        if (pack.packed) {
            d = pack.packed;
            n = uint32_t(pack.packed_len);
        }
    }
    if ((wf & FLAG_RLE) && n == 0) out[0] &= uint8_t(~FLAG_RLE);

    // The room is reduced by the packed length's varint once more.
    const uint64_t used = h + pack.p_bytes;
    const uint32_t room = cap > used ? uint32_t(cap - used) : 0;

    // Too short for order 1 to pay for its models (the input length counts,
    // not the length left after packing).
    if ((wf & ORDER_MASK) && in_size <= 7) out[0] &= uint8_t(~ORDER_MASK);

    if (wf & FLAG_EXT) {
        range_report_no_ext();
        return nullptr;
    }

    uint32_t size;
    if (room < range_payload_limit(n)) {
        if (room < n) return nullptr;  // neither a payload nor the data fit
        size = room;
    } else {
        size = range_payload_encoder(out[0])(d, n, out + h, room);
        if (size == 0) size = room;  // no model memory, or no fit: store
    }
    if (size >= n) {
        // Stored: order bits and FLAG_EXT no longer apply; FLAG_PACK (whose
        // section stays), FLAG_RLE and FLAG_NOSIZE are kept as they are.
        out[0] = uint8_t((out[0] & ~(ORDER_MASK | FLAG_EXT)) | FLAG_CAT);
        if (n) std::memcpy(out + h, d, n);
        size = n;
    }
    *out_size = uint32_t(h + size);
    return out;
}

// Striped, N from bits 8 to 31 of the flags (0 meaning 4, above 255
// refused).  The methods a column tries depend on its place: column 0
// order 1, the run-length coders, order 0; column 1 order 1, order 0; the
// others order 1, packing; order 1 only when the order bits ask for it.  No
// column stream is longer than the longest length a stream may announce.
uint8_t *encode_striped(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                        uint32_t wf, uint32_t *out_size) {
    uint32_t n = wf >> 8;
    if (n == 0) n = 4;
    if (n > 255) return nullptr;

    static constexpr StripeCandidates kRows[3] = {
        {3, {0x01, FLAG_RLE, 0x00}},
        {2, {0x01, 0x00}},
        {2, {0x01, FLAG_PACK}},
    };
    const bool try_o1 = (wf & ORDER_MASK) != 0;
    StripeCandidates rows[3];
    for (int r = 0; r < 3; r++) {
        rows[r].count = 0;
        for (int k = 0; k < kRows[r].count; k++) {
            const int c = kRows[r].flags[k];
            if ((c & 0x01) && !try_o1) continue;
            rows[r].flags[rows[r].count++] = c | FLAG_NOSIZE;
        }
    }
    const StripeColumnCoder coder{range_compress_into, rows, 3, RANGE_MAX_LENGTH + 1};
    return stripe_encode(in, in_size, out, cap, uint8_t(wf), n, coder, out_size) ? out : nullptr;
}

}  // namespace
}  // namespace tessaloom

using namespace tessaloom;

extern "C" TESSALOOM_API uint8_t *range_compress_into(const uint8_t *in, uint32_t in_size,
                                                      uint8_t *out, uint32_t *out_size,
                                                      int flags) {
    if (!out_size) return nullptr;
    // A bound beyond 32 bits can be neither allocated nor given as a
    // capacity, and the room comparisons assume 32-bit sizes.
    const int64_t bound = range_compress_bound(in_size, flags);
    if (bound > int64_t(UINT32_MAX)) return nullptr;

    uint8_t *const given = out;
    uint32_t cap;
    if (!out) {
        cap = uint32_t(bound);
        *out_size = cap;
        out = static_cast<uint8_t *>(std::malloc(cap));
        if (!out) return nullptr;
    } else {
        cap = *out_size;
    }

    uint32_t wf = uint32_t(flags);
    if (in_size <= 20) wf &= ~uint32_t(FLAG_STRIPE);

    uint32_t size = 0;
    uint8_t *res;
    if (wf & FLAG_STRIPE)
        res = encode_striped(in, in_size, out, cap, wf, &size);
    else if (wf & FLAG_CAT)
        res = stored_encode(in, in_size, out, cap, &size) ? out : nullptr;
    else
        res = encode_main(in, in_size, out, cap, wf, &size);

    if (!res) {
        if (!given) std::free(out);
        return nullptr;
    }
    *out_size = size;
    return out;
}

extern "C" TESSALOOM_API uint8_t *range_compress(const uint8_t *in, uint32_t in_size,
                                                 uint32_t *out_size, int flags) {
    return range_compress_into(in, in_size, nullptr, out_size, flags);
}
