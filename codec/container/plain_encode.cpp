#include "container/plain_encode.h"

#include <cstring>

#include "common/varint.h"
#include "tessaloom/flags.h"
#include "transforms/pack.h"

namespace tessaloom {

bool stream_head_put(uint8_t *out, uint64_t cap, uint8_t flags, uint32_t length, uint64_t *h) {
    if (cap < 1) return false;
    out[0] = flags;
    *h = 1;
    if (flags & FLAG_NOSIZE) return true;
    const int v = varint_put_u32(out + 1, out + cap, length);
    *h += uint64_t(v);
    return v != 0;
}

bool stored_encode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint64_t cap,
                   uint32_t *out_size) {
    const uint64_t need = 1 + uint64_t(varint_size_u32(in_size)) + in_size;
    if (cap < need) return false;
    uint64_t h = 0;
    stream_head_put(out, cap, FLAG_CAT, in_size, &h);  // fits: need counts it
    if (in_size) std::memcpy(out + h, in, in_size);
    *out_size = uint32_t(need);
    return true;
}

bool packing_section_put(const uint8_t *in, uint32_t n, const uint8_t *seen, uint8_t *out,
                         uint64_t cap, uint64_t *h, PackingSection *s) {
    // The count byte and up to 256 values: pack_symbols writes all k values
    // even when only the count byte is kept.
    uint8_t meta[257];
    int meta_len = 0;
    uint64_t packed_len = 0;
    uint8_t *packed = nullptr;
    if (n) {
        packed = seen ? pack_symbols_with(in, n, seen, meta, &meta_len, &packed_len)
                      : pack_symbols(in, n, meta, &meta_len, &packed_len);
    }
    // Only the count byte with a count of 17 to 255: those values are left
    // as they are.  All 256 values (count byte 0) keep the section.
    if (packed && meta_len == 1 && meta[0] > 16) {
        std::free(packed);
        packed = nullptr;
    }
    if (!packed) {
        out[0] &= uint8_t(~FLAG_PACK);
        return true;
    }
    s->packed = packed;  // released by s from here on, on failure too
    if (cap - *h < uint64_t(meta_len)) return false;
    std::memcpy(out + *h, meta, size_t(meta_len));
    *h += uint64_t(meta_len);
    const int v = varint_put_u32(out + *h, out + cap, uint32_t(packed_len));
    if (v == 0) return false;
    *h += uint64_t(v);
    s->packed_len = packed_len;
    s->p_bytes = uint32_t(v);
    s->copy = meta_len == 1;  // count byte 0: all 256 values, copied
    return true;
}

}  // namespace tessaloom
