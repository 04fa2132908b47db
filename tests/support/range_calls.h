// Helpers shared by the adaptive arithmetic container tests: encode into a
// guarded buffer of exactly the bound, decode from a guarded copy.
#pragma once

#include <cstdlib>
#include <optional>
#include <vector>

#include "harness/guarded.h"
#include "tessaloom/range.h"

namespace rangetest {

using Bytes = std::vector<uint8_t>;

// Encodes into a buffer of exactly range_compress_bound() bytes that ends at
// a guard page; nullopt when the encoder refuses.
inline std::optional<Bytes> encode(const Bytes &in, int flags) {
    const int64_t bound = range_compress_bound(uint32_t(in.size()), flags);
    harness::GuardedBuffer out{size_t(bound)};
    uint32_t size = uint32_t(bound);
    if (!range_compress_into(in.data(), uint32_t(in.size()), out.data(), &size, flags))
        return std::nullopt;
    return Bytes(out.data(), out.data() + size);
}

// Decodes a guarded copy of the stream.  capacity < 0: the decoder allocates;
// otherwise into a guarded buffer of that many bytes.
inline std::optional<Bytes> decode(const Bytes &stream, long capacity = -1) {
    harness::GuardedBuffer in(stream);
    uint8_t *res;
    uint32_t size = 0;
    if (capacity < 0) {
        res = range_uncompress(in.data(), uint32_t(stream.size()), &size);
        if (!res) return std::nullopt;
        Bytes out(res, res + size);
        std::free(res);
        return out;
    }
    harness::GuardedBuffer out{size_t(capacity)};
    size = uint32_t(capacity);
    res = range_uncompress_into(in.data(), uint32_t(stream.size()), out.data(), &size);
    if (!res) return std::nullopt;
    if (size > uint32_t(capacity)) return std::nullopt;
    return Bytes(out.data(), out.data() + size);
}

}  // namespace rangetest
