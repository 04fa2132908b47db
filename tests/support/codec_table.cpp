#include "support/codec_table.h"

#include <cstdio>
#include <cstdlib>

#include "tessaloom/tessaloom.h"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif

namespace testsupport {
namespace {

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

std::optional<Bytes> rans16_enc(const Bytes &in, int flags) {
    uint32_t n = 0;
    uint8_t *p = rans16_compress(in.data(), uint32_t(in.size()), &n, flags);
    return adopt(p, n);
}
std::optional<Bytes> rans16_dec(const Bytes &s, int) {
    uint32_t n = 0;
    uint8_t *p = rans16_uncompress(s.data(), uint32_t(s.size()), &n);
    return adopt(p, n);
}
std::optional<Bytes> range_enc(const Bytes &in, int flags) {
    uint32_t n = 0;
    uint8_t *p = range_compress(in.data(), uint32_t(in.size()), &n, flags);
    return adopt(p, n);
}
std::optional<Bytes> range_dec(const Bytes &s, int) {
    uint32_t n = 0;
    uint8_t *p = range_uncompress(s.data(), uint32_t(s.size()), &n);
    return adopt(p, n);
}
std::optional<Bytes> rans8_enc(const Bytes &in, int order) {
    uint32_t n = 0;
    uint8_t *p = rans8_compress(in.data(), uint32_t(in.size()), &n, order);
    return adopt(p, n);
}
std::optional<Bytes> rans8_dec(const Bytes &s, int) {
    uint32_t n = 0;
    uint8_t *p = rans8_uncompress(s.data(), uint32_t(s.size()), &n);
    return adopt(p, n);
}
#ifdef TESSALOOM_HAVE_RANS32
std::optional<Bytes> rans32_enc(const Bytes &in, int order) {
    uint32_t n = 0;
    uint8_t *p = rans32_compress(in.data(), uint32_t(in.size()), &n, order);
    return adopt(p, n);
}
std::optional<Bytes> rans32_dec(const Bytes &s, int order) {
    uint32_t n = 0;
    uint8_t *p = rans32_uncompress(s.data(), uint32_t(s.size()), &n, order);
    return adopt(p, n);
}
#endif

}  // namespace

std::vector<CodecRow> codec_rows() {
    // TODO: the rANS rows turn checked once their decoders check their
    // final states and word supply.
    constexpr bool rans_checked = false;
    std::vector<CodecRow> rows;
    for (int f : {0x00, 0x01, 0x04, 0x05, 0x45, 0xC5, 0x05 | FLAG_STRIPE | TESSALOOM_STRIPES(4)})
        rows.push_back({"rans16 " + hex(f), rans16_enc, rans16_dec, f, rans_checked});
    for (int f : {0x00, 0x01, 0x41, 0x01 | FLAG_STRIPE | TESSALOOM_STRIPES(4)})
        rows.push_back({"range " + hex(f), range_enc, range_dec, f, true});
    for (int order : {0, 1})
        rows.push_back({"rans8 o" + std::to_string(order), rans8_enc, rans8_dec, order, rans_checked});
#ifdef TESSALOOM_HAVE_RANS32
    for (int order : {0, 1})
        rows.push_back({"rans32 o" + std::to_string(order), rans32_enc, rans32_dec, order, rans_checked});
#endif
    return rows;
}

}  // namespace testsupport
