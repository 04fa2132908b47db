// Comparison rows of the 4x8 codec, both orders.  The codec has no form that
// writes into a caller's buffer, so each row copies its malloc'd result out;
// the copy is a small part of the time measured.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec_entry.h"
#include "tessaloom/rans8.h"

namespace {

compare::CodecEntry rans8_entry(const std::string &name, int order) {
    compare::CodecEntry e;
    e.name = name;
    e.family = "rans8";
    // The encoder's own buffer: floor(1.05 n) + 198156 bytes.
    e.bound = [](size_t n) { return size_t(1.05 * double(n) + 198156.0); };
    e.encode = [order](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        if (n > 0x7FFFFFFE) return 0;
        uint32_t size = 0;
        uint8_t *s = rans8_compress(in, uint32_t(n), &size, order);
        if (!s) return 0;
        const size_t got = size <= cap ? size : 0;
        if (got) std::memcpy(out, s, got);
        std::free(s);
        return got;
    };
    e.decode = [](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
        if (in_size > UINT32_MAX) return false;
        uint32_t size = 0;
        uint8_t *r = rans8_uncompress(in, uint32_t(in_size), &size);
        const bool ok = r && size == n;
        if (ok) std::memcpy(out, r, n);
        std::free(r);
        return ok;
    };
    return e;
}

const compare::Register kO0(rans8_entry("rans8 o0", 0));
const compare::Register kO1(rans8_entry("rans8 o1", 1));

}  // namespace
