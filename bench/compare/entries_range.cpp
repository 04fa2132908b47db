// Comparison rows of the adaptive arithmetic codec: the four payload coders
// (and packing in front of order-1 run-length coding) through the container.
#include <algorithm>
#include <cstdint>
#include <string>

#include "codec_entry.h"
#include "tessaloom/range.h"

namespace {

compare::CodecEntry range_entry(const std::string &name, int flags) {
    compare::CodecEntry e;
    e.name = name;
    e.family = "range";
    e.bound = [flags](size_t n) {
        const int64_t b = range_compress_bound(uint32_t(std::min<size_t>(n, UINT32_MAX)), flags);
        return b < 0 ? size_t(0) : size_t(b);
    };
    e.encode = [flags](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        if (n > UINT32_MAX) return 0;
        uint32_t size = uint32_t(std::min<size_t>(cap, UINT32_MAX));
        return range_compress_into(in, uint32_t(n), out, &size, flags) ? size : 0;
    };
    e.decode = [](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
        if (in_size > UINT32_MAX || n > UINT32_MAX) return false;
        uint32_t size = uint32_t(n);
        return range_uncompress_into(in, uint32_t(in_size), out, &size) && size == n;
    };
    return e;
}

const compare::Register kO0(range_entry("range o0", 0x00));
const compare::Register kO1(range_entry("range o1", 0x01));
const compare::Register kO0Rle(range_entry("range o0 rle", FLAG_RLE));
const compare::Register kO1Rle(range_entry("range o1 rle", FLAG_RLE | 1));
const compare::Register kO1RlePack(range_entry("range o1 rle pack", FLAG_PACK | FLAG_RLE | 1));

}  // namespace
