// One block through the library's C calls: a codec choice (Spec), the
// encoding that falls back to storing, and the checked decoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

namespace tsl {

// A codec and the flags word given to it (tessaloom/flags.h; bits 8 and up
// the stripe count).  Stored blocks have flags 0.
struct Spec {
    Codec codec = Codec::stored;
    uint32_t flags = 0;
    bool operator==(const Spec &) const = default;
};

// "rans16:0xC1", "range:0x1", "stored", "fastq"; a stripe count shows as
// ".N".
std::string spec_text(const Spec &s);

// Reads "rans16:FLAGS", "range:FLAGS" or "stored"; FLAGS is a decimal or
// 0x-prefixed hexadecimal number with an optional ".N" stripe count
// (1..255), e.g. "rans16:0x89.2".  FLAGS holds only the bits flags.h
// allows the codec (RANS16_FLAG_BITS, RANGE_FLAG_BITS); a stripe count
// (".N" or the stripe bits) needs FLAG_STRIPE, and FLAG_STRIPE_O1_ONLY
// needs FLAG_STRIPE and order 1.  False when the text is not such a
// choice.
bool parse_spec(const std::string &text, Spec &s);

// Encodes `n` bytes (1 <= n <= kMaxBlockSize) under `s` into `out` (resized
// to the coded length) and fills the block record.  A block whose coding
// fails or does not shrink is stored (record codec "stored").
void encode_block(const uint8_t *in, uint32_t n, const Spec &s, std::vector<uint8_t> &out,
                  BlockRecord &rec);

// The FASTQ transform of a block of whole records at `level` into `out`
// (resized to the coded length), filling `rec` (codec fastq, flags 0).
// False, with `out` and `rec` unspecified, when the block is not FASTQ
// (tessaloom/fastq.h) or does not shrink.
bool encode_fastq(const uint8_t *in, uint32_t n, int level, std::vector<uint8_t> &out, BlockRecord &rec);

// Coded length of `n` bytes under `s`, or UINT32_MAX when the codec refuses
// (used to compare choices; no fallback).
uint32_t coded_length(const uint8_t *in, uint32_t n, const Spec &s, std::vector<uint8_t> &scratch);

// Decodes a block whose record was parsed (parse_record) into out[0 ..
// rec.raw_size) and checks its length and checksum: an empty text when
// good, else what is wrong.
std::string decode_block(const BlockRecord &rec, const uint8_t *coded, uint8_t *out);

}  // namespace tsl
