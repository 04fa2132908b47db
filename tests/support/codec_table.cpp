#include "support/codec_table.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

std::string hex(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%02X", unsigned(v));
    return b;
}

// Takes over a malloc'd C result (n is read after the call: argument order
// is unspecified, so the call and its length are separate statements).
std::optional<Bytes> adopt(uint8_t *p, uint32_t n) {
    if (!p) return std::nullopt;
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

const std::vector<Codec> &codecs() {
    static const std::vector<Codec> all = [] {
        std::vector<Codec> v = {rans16_codec(), range_codec(), rans8_codec()};
#ifdef TESSALOOM_HAVE_RANS32
        v.push_back(rans32_codec());
#endif
        return v;
    }();
    return all;
}

const Codec &codec(const std::string &name) {
    for (const Codec &c : codecs())
        if (c.name == name) return c;
    std::fprintf(stderr, "no codec %s in the codec table\n", name.c_str());
    std::abort();
}

std::vector<CodecRow> codec_rows() {
    std::vector<CodecRow> rows;
    for (const Codec &c : codecs()) rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    return rows;
}

}  // namespace testsupport
