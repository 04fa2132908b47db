// Internals of the 4x16 container shared by its encode, decode and striped
// files.  Not part of the public interface.  Kernels are reached only
// through rans16_select_encoder / rans16_select_decoder (cpu/select.h), so
// the processor and the cpu mask decide the variant at every call.
//
// Every writer here checks the room it was given: where a field does not
// fit, the call fails instead of leaving the field out or writing past the
// capacity.  With a capacity of at least rans16_compress_bound() nothing
// ever fails for lack of room, so those streams are exactly the ones the
// format describes.
#pragma once

#include <cstdint>

#include "cpu/select.h"
#include "tessaloom/rans16.h"

namespace tessaloom {

// rans16_compress_bound() before its final reduction to 32 bits; an input
// whose value here exceeds UINT32_MAX is refused by the encoder.
uint64_t container_bound64(uint32_t size, int flags);

// Stripe count of a flags word: bits 8 to 15, 0 meaning 4.
inline uint32_t stripe_count(int flags) {
    const uint32_t n = (uint32_t(flags) >> 8) & 0xFF;
    return n ? n : 4;
}

// Length of column i when size bytes are dealt round-robin to n columns:
// the first size mod n columns get one byte more.
inline uint32_t stripe_length(uint32_t size, uint32_t n, uint32_t i) {
    return size / n + (i < size % n ? 1 : 0);
}

// Encoders behind the dispatch of rans16_compress_into(): the flags are the
// working flags after the size rules; cap is the room at out.  Each returns
// false when the stream does not fit or an allocation fails, and otherwise
// sets *out_size to the stream length.
bool container_encode_stored(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                             uint32_t *out_size);
bool container_encode_main(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                           int flags, uint32_t *out_size);
bool container_encode_striped(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                              int flags, uint32_t *out_size);

// Decoders behind rans16_uncompress_into(), same arguments and results.
// The plain decoder refuses nothing by its flags byte's stripe bit; callers
// route striped streams elsewhere.
uint8_t *container_decode_plain(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size);
uint8_t *container_decode_striped(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                  uint32_t *out_size);

}  // namespace tessaloom
