// Decoding entry points of the adaptive arithmetic container.
//
// Read this first: every read is bounded by E = in + in_size, every write by
// the decoded length, which is checked against the capacity (or allocated)
// before anything is written.  The payload decoders keep to their n output
// bytes and their input on any content, so no check here depends on the
// payload being well formed.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "container/stored_length.h"
#include "container/stripe.h"
#include "range/container.h"
#include "transforms/pack.h"
#include "tessaloom/range.h"

namespace tessaloom {

uint8_t *range_uncompress_plain(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size) {
    if (in_size == 0) return nullptr;
    const uint8_t *const end = in + in_size;
    const uint32_t flags = in[0];
    uint32_t p = 1;

    uint32_t len;
    if (flags & FLAG_NOSIZE) {
        len = *out_size;
        if (len > RANGE_MAX_LENGTH || !out) return nullptr;
    } else {
        // A missing length means a truncated stream, not an empty one.
        const int v = varint_get_u32(in + p, end, &len);
        if (v == 0 || len > RANGE_MAX_LENGTH) return nullptr;
        p += uint32_t(v);
        if (out && *out_size < len) return nullptr;
    }

    // Every section is read and checked before anything is allocated, so a
    // few bytes announcing a huge length cost no memory unless they are a
    // plausible stream: the packing section, then the payload, which is
    // the data as they are (FLAG_CAT, all of them present) or a coded
    // payload of at least the six bytes every payload encoder writes.
    uint32_t x = len;  // payload length
    uint8_t map[16] = {0};
    uint32_t per_byte = 1;
    if (flags & FLAG_PACK) {
        const uint32_t meta = unpack_meta(in + p, in_size - p, len, map, &per_byte);
        if (meta == 0) return nullptr;
        p += meta;
        const int v = varint_get_u32(in + p, end, &x);
        if (v == 0 || x > len) return nullptr;
        p += uint32_t(v);
        // The packed length follows from the stored one: all of it when
        // the data are left as they are, one byte per per_byte codes
        // otherwise (one value needs none).  Anything else cannot give the
        // stored length, so it is refused before the output is allocated.
        if (per_byte == 1 ? x != len : per_byte > 1 && x < (uint64_t(len) + per_byte - 1) / per_byte)
            return nullptr;
    }
    const bool no_payload = p >= in_size;
    if (no_payload) {
        // Only a packed single-value stream, or an empty one, ends here.
        if ((!(flags & FLAG_PACK) || per_byte != 0) && len != 0) return nullptr;
    } else if (flags & FLAG_CAT) {
        if (in_size - p < x) return nullptr;
    } else if (flags & FLAG_EXT) {
        range_report_no_ext();
        return nullptr;
    } else if (in_size - p < 6) {
        return nullptr;
    }
    if (no_payload && !(flags & FLAG_PACK)) {
        *out_size = 0;
        return out ? out : static_cast<uint8_t *>(std::malloc(1));
    }

    uint8_t *const given = out;
    uint8_t *scratch = nullptr;
    auto fail = [&]() -> uint8_t * {
        std::free(scratch);
        if (!given) std::free(out);
        return nullptr;
    };
    if (!out) {
        out = static_cast<uint8_t *>(std::malloc(len ? len : 1));
        if (!out) return nullptr;
    }
    uint8_t *dst = out;
    if (flags & FLAG_PACK) {
        scratch = static_cast<uint8_t *>(std::malloc(x ? x : 1));
        if (!scratch) return fail();
        dst = scratch;
    }

    uint32_t got = x;  // bytes of payload produced
    if (no_payload) {
        got = 0;
    } else if (flags & FLAG_CAT) {
        if (x) std::memcpy(dst, in + p, x);
    } else if (!range_payload_decoder(flags)(in + p, in_size - p, dst, x)) {
        return fail();
    }

    uint32_t final_len = len;
    if (flags & FLAG_PACK) {
        // One symbol per byte: the payload is the data, whatever its length.
        const uint32_t want = per_byte == 1 ? got : len;
        if (!unpack_symbols(scratch, got, out, want, per_byte, map)) return fail();
        std::free(scratch);
        final_len = want;
    }
    *out_size = final_len;
    return out;
}

}  // namespace tessaloom

using namespace tessaloom;

extern "C" TESSALOOM_API uint8_t *range_uncompress_into(const uint8_t *in, uint32_t in_size,
                                                        uint8_t *out, uint32_t *out_size) {
    if (!in || in_size == 0 || !out_size) return nullptr;
    if (in[0] & FLAG_STRIPE)
        return stripe_decode(in, in_size, out, out_size, RANGE_MAX_LENGTH, range_uncompress_plain);
    return range_uncompress_plain(in, in_size, out, out_size);
}

extern "C" TESSALOOM_API uint8_t *range_uncompress(const uint8_t *in, uint32_t in_size,
                                                   uint32_t *out_size) {
    return range_uncompress_into(in, in_size, nullptr, out_size);
}

extern "C" TESSALOOM_API int64_t range_decoded_size(const uint8_t *in, uint32_t in_size) {
    return container_stored_length(in, in_size, RANGE_MAX_LENGTH);
}

extern "C" TESSALOOM_API uint8_t *range_uncompress_max(const uint8_t *in, uint32_t in_size,
                                                       uint32_t *out_size, uint32_t max_size) {
    const int64_t len = range_decoded_size(in, in_size);
    if (len < 0 || len > max_size) return nullptr;
    return range_uncompress_into(in, in_size, nullptr, out_size);
}
