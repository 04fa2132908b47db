// Placeholder coding of the names: the lengths as varints, then the text
// as it is.  To be replaced by the tokenising coder.
#include "fastq/names.h"

#include <cstring>

#include "common/varint.h"

namespace tessaloom::fastq {

size_t names_bound(size_t text_size, size_t count) { return text_size + count * VARINT_MAX_BYTES + 16; }

size_t encode_names(const uint8_t *text, const uint32_t *lengths, size_t count, uint8_t *out, size_t cap) {
    uint8_t *p = out, *const end = out + cap;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const int k = varint_put_u32(p, end, lengths[i]);
        if (k == 0) return 0;
        p += k;
        total += lengths[i];
    }
    if (size_t(end - p) < total) return 0;
    if (total) std::memcpy(p, text, total);
    return size_t(p - out) + total;
}

bool decode_names(const uint8_t *in, size_t n, size_t count, size_t text_size, uint8_t *text, uint32_t *lengths) {
    const uint8_t *p = in, *const end = in + n;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        const int k = varint_get_u32(p, end, &v);
        if (k == 0) return false;
        p += k;
        lengths[i] = v;
        total += v;
        if (total > text_size) return false;
    }
    if (total != text_size || size_t(end - p) != total) return false;
    if (total) std::memcpy(text, p, total);
    return true;
}

}  // namespace tessaloom::fastq
