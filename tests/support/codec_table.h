// Every public codec as one entry of one table, for the tests that run the
// same checks over all of them: the round trips (common/test_round_trips.cpp),
// the damage tests (common/test_damage.cpp) and the concurrent calls
// (threads/).  An entry says how to code and decode with the codec, which
// inputs and flag sets its round trips cover, and which decoder families
// its damage tests judge; the checks themselves are written once, in those
// test files.  Each codec's entry is in support/codecs/<codec>.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Under AddressSanitizer the round trips thin out their largest matrices.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// One flags word (or order) of a codec through its allocating calls.
struct CodecRow {
    std::string name;
    // The stream for `in`, or nullopt when the encoder refuses.
    std::optional<Bytes> (*encode_fn)(const Bytes &in, int param);
    // The decoded bytes, or nullopt when the decoder refuses.  The malloc'd
    // form is used, so the output's size comes from the stream.
    std::optional<Bytes> (*decode_fn)(const Bytes &stream, int param);
    int param;  // flags word, or the order
    // The decoders of this row check their final state and their supply of
    // coded bytes (false: not yet, the damage test skips the row).
    bool checked;

    std::optional<Bytes> encode(const Bytes &in) const { return encode_fn(in, param); }
    std::optional<Bytes> decode(const Bytes &stream) const { return decode_fn(stream, param); }
};

// A group of round-trip inputs chosen by structure, each coded under every
// parameter of the group.
struct RoundTripSet {
    std::string name;
    std::function<std::vector<Bytes>()> inputs;
    std::vector<int> params;
    // Under the sanitizers each input takes every third parameter only, a
    // different third for each input, so that the inputs share the matrix.
    bool thinned_when_sanitized = false;
};

// The corpus round trips: every file, cut to `cut` bytes (0: whole), under
// every parameter.
struct CorpusRoundTrips {
    std::vector<int> params;
    size_t cut = 0;
};

// One decoder variant of a rANS family (scalar, SSE4.1, AVX2, ...).
struct DecoderVariant {
    const char *name;
    bool (*available)();
    // Decodes the stream into a guarded output; nullopt when refused.  `n` is
    // the coded length (kernel blocks do not record it).
    std::function<std::optional<Bytes>(const Bytes &s, size_t n)> decode;
    // Decodes the stream as if it announced `len` bytes, into `out` where the
    // call takes a caller's buffer; true when it was accepted.
    std::function<bool(const Bytes &s, uint32_t len, uint8_t *out)> decode_announcing;
};

// The streams of one rANS block format with every decoder that reads them,
// for the damage tests that change stored states.
struct DecoderFamily {
    const char *name;
    std::function<Bytes(const Bytes &)> encode;
    size_t min_size;
    int states;                                      // 32-bit states stored in a stream
    std::function<size_t(const Bytes &)> states_at;  // their offset in a stream
    size_t header;   // bytes before the table that a flip test leaves alone (the 4x8 header)
    bool takes_out;  // decode_announcing writes into the caller's buffer
    // The header records the coded length at offset 1: a cut stream must
    // keep it true to be a truncation rather than a header fault.
    bool records_length;
    std::vector<DecoderVariant> variants;
};

// Test listings name the family instead of dumping the record's bytes.
inline void PrintTo(const DecoderFamily &f, std::ostream *os) { *os << f.name; }

struct Codec {
    std::string name;  // "rans16", "range", "rans8", "rans32"
    // Codes `in` under `param` and requires every way this codec has of
    // decoding the stream to give back `in` (gtest assertions).
    void (*round_trip)(const Bytes &in, int param);
    std::vector<RoundTripSet> round_trips;
    CorpusRoundTrips corpus;
    std::vector<CodecRow> rows;
    std::vector<DecoderFamily> families;
};

// The codecs in a fixed order: 4x16, arithmetic, 4x8, and the early 32-way
// codec when it is built.
const std::vector<Codec> &codecs();

// The entry of one codec by name (aborts the test program on a wrong name).
const Codec &codec(const std::string &name);

// Every codec's rows in table order.  4x16: flags 0x00, 0x01, 0x04, 0x05,
// 0x45, 0xC5 and a striped set; arithmetic: 0x00, 0x01, 0x41 and a striped
// set; 4x8 orders 0 and 1; the early 32-way codec orders 0 and 1.
std::vector<CodecRow> codec_rows();

// The entries of support/codecs/.
Codec rans16_codec();
Codec range_codec();
Codec rans8_codec();
#ifdef TESSALOOM_HAVE_RANS32
Codec rans32_codec();
#endif

// The allocating C calls as CodecRow functions (support/codec_table.cpp).
// They share their shapes: encoders (in, size, &out_size, flags or order),
// decoders (in, size, &out_size).
using EncodeCall = uint8_t *(*)(const uint8_t *, uint32_t, uint32_t *, int);
using DecodeCall = uint8_t *(*)(const uint8_t *, uint32_t, uint32_t *);
std::optional<Bytes> adopt(uint8_t *p, uint32_t n);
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
// "0x05" and the like, for row names.
std::string hex(int v);

}  // namespace testsupport
