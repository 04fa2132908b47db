// One block through the library's codecs: a codec choice (Spec), the
// encoding that falls back to storing, and the checked decoding.  This is
// the seam where a block kind is added: a Codec value (format.h), its case
// in coded_length() and decode_block(), and its name in codec_name().
#pragma once

#include <cstdint>

#include "common/buffer.h"
#include "frame/format.h"

namespace tessaloom::frame {

// A codec and the flags word given to it (tessaloom/flags.h; bits 8 and up
// the stripe count).  Stored blocks have flags 0.
struct Spec {
    Codec codec = Codec::stored;
    uint32_t flags = 0;
    bool operator==(const Spec &) const = default;
};

// Encodes `n` bytes (1 <= n <= kMaxBlockSize) under `s` into `out` (resized
// to the coded length) and fills the block record.  A block whose coding
// fails or does not shrink is stored (record codec "stored").  False only
// when memory ran short (out.failed()).
bool encode_block(const uint8_t *in, uint32_t n, const Spec &s, ByteBuffer &out, BlockRecord &rec);

// Coded length of `n` bytes under `s` (the coded bytes left in `scratch`),
// or UINT32_MAX when the codec refuses or memory runs short (then
// scratch.failed()); used to compare choices, no fallback.
uint32_t coded_length(const uint8_t *in, uint32_t n, const Spec &s, ByteBuffer &scratch);

// Decodes a block whose record was parsed (parse_record) into out[0 ..
// rec.raw_size) and checks its length and checksum: true when good, else
// false with `why` saying what is wrong.
bool decode_block(const BlockRecord &rec, const uint8_t *coded, uint8_t *out, Message &why);

// The same without a copy of stored blocks: decodes into `raw` (resized to
// the raw size), or checks a stored block's bytes where they are.  Returns
// where the decoded bytes are (`coded` itself, or raw.data()); null on
// failure, with `why` saying what is wrong ("out of memory" when raw could
// not grow: raw.failed()).
const uint8_t *decode_block_to(const BlockRecord &rec, const uint8_t *coded, ByteBuffer &raw, Message &why);

}  // namespace tessaloom::frame
