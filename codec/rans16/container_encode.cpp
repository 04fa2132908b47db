// Encoder entry points of the 4x16 container: capacity, size rules and the
// choice between striped, stored and main encoding.
//
// Size rules (applied to a working copy of the flags):
//  - FLAG_AUTO_WIDE32 on inputs above 49999 bytes forces FLAG_WIDE32 and
//    skips the other rules (a striped request keeps its flags as given);
//  - otherwise inputs of at most 20 bytes are neither striped nor 32-way,
//    and inputs of at most 1000 bytes are not 32-way.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "rans16/container.h"

namespace tessaloom {

bool container_encode_stored(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                             uint32_t *out_size) {
    // Flags byte exactly FLAG_CAT: the length is always stored here.
    if (cap < 1) return false;
    out[0] = FLAG_CAT;
    const int v = varint_put_u32(out + 1, out + cap, in_size);
    if (v == 0 || cap - 1 - uint32_t(v) < in_size) return false;
    if (in_size) std::memcpy(out + 1 + v, in, in_size);
    *out_size = 1 + uint32_t(v) + in_size;
    return true;
}

}  // namespace tessaloom

using namespace tessaloom;

extern "C" uint8_t *rans16_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size, int flags) {
    if (!out_size) return nullptr;
    // An input this large would need more than 2^32 - 1 bytes of room; the
    // 32-bit bound has wrapped, so no buffer sized by it could hold it.
    const uint64_t bound = container_bound64(in_size, flags);
    if (bound > UINT32_MAX) return nullptr;

    uint8_t *buf = out;
    uint32_t cap = *out_size;
    if (!out) {
        cap = uint32_t(bound);
        *out_size = cap;
        if (cap == 0) return nullptr;
        buf = static_cast<uint8_t *>(std::malloc(cap));
        if (!buf) return nullptr;
    }

    int w = flags;
    bool rules = true;
    if ((w & FLAG_AUTO_WIDE32) && in_size > 49999) {
        if (!(w & FLAG_STRIPE)) w |= FLAG_WIDE32;
        rules = false;
    }
    if (rules) {
        if (in_size <= 20) w &= ~(FLAG_STRIPE | FLAG_WIDE32);
        else if (in_size <= 1000) w &= ~FLAG_WIDE32;
    }

    bool ok;
    if (w & FLAG_STRIPE) ok = container_encode_striped(in, in_size, buf, cap, w, out_size);
    else if (w & FLAG_CAT) ok = container_encode_stored(in, in_size, buf, cap, out_size);
    else ok = container_encode_main(in, in_size, buf, cap, w, out_size);
    if (!ok) {
        if (!out) std::free(buf);
        return nullptr;
    }
    return buf;
}

extern "C" uint8_t *rans16_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                    int flags) {
    return rans16_compress_into(in, in_size, nullptr, out_size, flags);
}
