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

// The C calls share their shapes: encoders (in, size, &out_size, flags or
// order), decoders (in, size, &out_size), the early 32-way decoder with the
// order after them.
using EncodeCall = uint8_t *(*)(const uint8_t *, uint32_t, uint32_t *, int);
using DecodeCall = uint8_t *(*)(const uint8_t *, uint32_t, uint32_t *);

template <EncodeCall F>
std::optional<Bytes> encode_with(const Bytes &in, int param) {
    uint32_t n = 0;
    uint8_t *p = F(in.data(), uint32_t(in.size()), &n, param);
    return adopt(p, n);
}
template <DecodeCall F>
std::optional<Bytes> decode_with(const Bytes &s, int) {
    uint32_t n = 0;
    uint8_t *p = F(s.data(), uint32_t(s.size()), &n);
    return adopt(p, n);
}
#ifdef TESSALOOM_HAVE_RANS32
std::optional<Bytes> rans32_dec(const Bytes &s, int order) {
    uint32_t n = 0;
    uint8_t *p = rans32_uncompress(s.data(), uint32_t(s.size()), &n, order);
    return adopt(p, n);
}
#endif

}  // namespace

std::vector<CodecRow> codec_rows() {
    // Every decoder checks its final states (rANS) or final code (the
    // arithmetic coder) and its supply of coded bytes.
    constexpr bool rans_checked = true;
    std::vector<CodecRow> rows;
    for (int f : {0x00, 0x01, 0x04, 0x05, 0x45, 0xC5, 0x05 | FLAG_STRIPE | TESSALOOM_STRIPES(4)})
        rows.push_back({"rans16 " + hex(f), encode_with<rans16_compress>,
                        decode_with<rans16_uncompress>, f, rans_checked});
    for (int f : {0x00, 0x01, 0x41, 0x01 | FLAG_STRIPE | TESSALOOM_STRIPES(4)})
        rows.push_back({"range " + hex(f), encode_with<range_compress>,
                        decode_with<range_uncompress>, f, true});
    for (int order : {0, 1})
        rows.push_back({"rans8 o" + std::to_string(order), encode_with<rans8_compress>,
                        decode_with<rans8_uncompress>, order, rans_checked});
#ifdef TESSALOOM_HAVE_RANS32
    for (int order : {0, 1})
        rows.push_back({"rans32 o" + std::to_string(order), encode_with<rans32_compress>,
                        rans32_dec, order, rans_checked});
#endif
    return rows;
}

}  // namespace testsupport
