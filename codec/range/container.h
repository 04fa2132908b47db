// Internal pieces shared by the encoder and decoder of the adaptive
// arithmetic container (entry points in tessaloom/range.h).
//
// Stream, non-striped:  flags | length varint (unless FLAG_NOSIZE)
//                       | packing metadata + varint P (when FLAG_PACK)
//                       | payload (FLAG_CAT: the data as they are)
// Stream, striped:      flags | length varint | N | N column sizes (varints)
//                       | N column streams, each non-striped with FLAG_NOSIZE
//                       (container/stripe.h writes and reads them, with
//                       this container's entry points as the column coders)
#pragma once

#include <cstdint>

namespace tessaloom {

// Largest decoded length a stream may announce.
constexpr uint32_t RANGE_MAX_LENGTH = 0x7FFFFFFE;

// The container's bytes around a payload in range_compress_bound(): the
// payload limit below is the flagless bound less these.
inline constexpr double RANGE_BOUND_CONTAINER = 5;

// The payload room below which no payload coder is run: the flagless bound
// of n bytes with n * 1.05 + 771 taken as one fused multiply-add (+ 4, + 5,
// truncated, minus 5), which may differ from range_compress_bound(n, 0) - 5.
uint32_t range_payload_limit(uint32_t n);

// The payload coder chosen by a stored flags byte: order bits equal to 1
// select order 1, any other value order 0; FLAG_RLE the run-length coders.
using PayloadEncoder = uint32_t (*)(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room);
using PayloadDecoder = uint8_t *(*)(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                    uint32_t n);
PayloadEncoder range_payload_encoder(uint32_t flags_byte);
PayloadDecoder range_payload_decoder(uint32_t flags_byte);

// Writes the one message of the codec: the external coder is not built in.
void range_report_no_ext();

// Decoding of one non-striped stream (the entry point for non-striped
// streams, and the column decoder given to stripe_decode).
uint8_t *range_uncompress_plain(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size);

}  // namespace tessaloom
