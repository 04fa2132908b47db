// Every public codec and flag set as one row of encode/decode calls, for the
// tests that run the same checks over all of them (damage, threads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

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

// 4x16: flags 0x00, 0x01, 0x04, 0x05, 0x45, 0xC5 and a striped set;
// arithmetic: 0x00, 0x01, 0x41 and a striped set; 4x8 orders 0 and 1; the
// early 32-way codec orders 0 and 1 when it is built.
std::vector<CodecRow> codec_rows();

}  // namespace testsupport
