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

#include "common/varint.h"
#include "range/container.h"
#include "transforms/pack.h"
#include "tessaloom/range.h"

namespace tessaloom {
namespace {

// FLAG_CAT: 0x20 exactly, the length, the data.
uint8_t *encode_stored(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                       uint32_t *out_size) {
    const uint64_t need = 1 + uint64_t(varint_size_u32(in_size)) + in_size;
    if (cap < need) return nullptr;
    out[0] = FLAG_CAT;
    const int v = varint_put_u32(out + 1, nullptr, in_size);
    if (in_size) std::memcpy(out + 1 + v, in, in_size);
    *out_size = uint32_t(need);
    return out;
}

// The packing section: metadata and the packed length P at out + *h.  On
// success *data and *n describe the packed copy (returned, to be released);
// null with FLAG_PACK cleared in out[0] when packing is dropped.  *fail is
// set when the section does not fit the capacity.
uint8_t *encode_packing(const uint8_t **data, uint32_t *n, uint8_t *out, uint8_t *end,
                        uint32_t *h, uint32_t *v_p, bool *fail) {
    uint8_t meta[257];
    int meta_len = 0;
    uint64_t packed_len = 0;
    uint8_t *packed = *n ? pack_symbols(*data, *n, meta, &meta_len, &packed_len) : nullptr;
    // More than 16 values (count byte 17..255) leave the data as they are;
    // all 256 values (count byte 0) keep the section.
    if (packed && meta_len == 1 && meta[0] > 16) {
        std::free(packed);
        packed = nullptr;
    }
    if (!packed) {
        out[0] &= uint8_t(~FLAG_PACK);
        return nullptr;
    }
    if (uint64_t(end - (out + *h)) < uint64_t(meta_len)) {
        std::free(packed);
        *fail = true;
        return nullptr;
    }
    std::memcpy(out + *h, meta, size_t(meta_len));
    *h += uint32_t(meta_len);
    *v_p = uint32_t(varint_put_u32(out + *h, end, uint32_t(packed_len)));
    if (*v_p == 0) {
        std::free(packed);
        *fail = true;
        return nullptr;
    }
    *h += *v_p;
    *data = packed;
    *n = uint32_t(packed_len);
    return packed;
}

// Flags byte, length, optional packing, then a payload or the data.
uint8_t *encode_main(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                     uint32_t wf, uint32_t *out_size) {
    if (cap == 0) return nullptr;
    uint8_t *const end = out + cap;
    out[0] = uint8_t(wf);
    uint32_t h = 1;
    if (!(wf & FLAG_NOSIZE)) {
        const int v = varint_put_u32(out + 1, end, in_size);
        if (v == 0) return nullptr;
        h += uint32_t(v);
    }

    const uint8_t *d = in;
    uint32_t n = in_size;
    uint8_t *packed = nullptr;
    uint32_t v_p = 0;
    if (wf & FLAG_PACK) {
        bool fail = false;
        packed = encode_packing(&d, &n, out, end, &h, &v_p, &fail);
        if (fail) return nullptr;
    }
    if ((wf & FLAG_RLE) && n == 0) out[0] &= uint8_t(~FLAG_RLE);

    // The room is reduced by the packed length's varint once more.
    const uint32_t used = h + (packed ? v_p : 0);
    const uint32_t room = cap > used ? cap - used : 0;

    // Too short for order 1 to pay for its models (the input length counts,
    // not the length left after packing).
    if ((wf & ORDER_MASK) && in_size <= 7) out[0] &= uint8_t(~ORDER_MASK);

    if (wf & FLAG_EXT) {
        range_report_no_ext();
        std::free(packed);
        return nullptr;
    }

    uint32_t size;
    if (room < range_payload_limit(n)) {
        if (room < n) {  // neither a payload nor the data fit
            std::free(packed);
            return nullptr;
        }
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
    std::free(packed);
    *out_size = h + size;
    return out;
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
        res = range_compress_striped(in, in_size, out, cap, wf, &size);
    else if (wf & FLAG_CAT)
        res = encode_stored(in, in_size, out, cap, &size);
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
