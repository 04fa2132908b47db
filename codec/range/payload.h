// Payload coders of the adaptive arithmetic codec.
//
// A payload is one byte m mod 256 (m = 1 + the largest byte value, 1 for no
// data; 0 stands for 256) followed by the bytes of one range coder.  Neither
// the coder that made it nor the data length is recorded: the container
// knows both.  Every model starts with the symbols 0 .. m-1 active, so only
// m travels; all statistics are learnt while coding.
//
//   o0      one byte model
//   o1      256 byte models, indexed by the preceding byte (0 at the start)
//   *_rle   after each literal c, the number of following repeats of c,
//           sent as floor(r / 3) symbols 3 and a closing symbol r mod 3 in
//           258 run models (4 active symbols each) indexed by a run context:
//           c for the first run symbol, RUN_CTX_SECOND for the second,
//           RUN_CTX_LATER for every later one.
#pragma once

#include <cstdint>

namespace tessaloom {

constexpr uint32_t RUN_CTX_SECOND = 256;
constexpr uint32_t RUN_CTX_LATER = 257;

// The run context after k, within the run that follows literal c.
inline uint32_t run_ctx_next(uint32_t k, uint32_t c) {
    if (k == c) return RUN_CTX_SECOND;
    return k <= RUN_CTX_SECOND ? k + 1 : RUN_CTX_LATER;
}

// Encoders: code the n bytes at in into a payload at out, of which room
// bytes may be written.  Return the payload length (at least 6), or 0 when
// model memory cannot be obtained or the payload does not fit the room (the
// bytes written so far are then meaningless).
uint32_t range_encode_o0(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room);
uint32_t range_encode_o1(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room);
uint32_t range_encode_o0_rle(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room);
uint32_t range_encode_o1_rle(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room);

// Decoders: decode the payload at in (in_size >= 1 readable bytes; bytes
// after the payload are never read) into exactly n bytes at out.  Whatever
// the payload holds, nothing outside in[0 .. in_size) is read and nothing
// outside out[0 .. n) is written.  Return out, or null when model memory
// cannot be obtained, in_size is 0, the coded bytes end before the n bytes
// are decoded (checked once per 65,536 literals and at every run symbol, so
// the cost of a short payload is bounded by its length plus that stride,
// not by n), a count no symbol holds turns up, or the
// coder does not end in the state the encoder's flush leaves (range_coder.h).
// Output bytes are unspecified after a failure.
uint8_t *range_decode_o0(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n);
uint8_t *range_decode_o1(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n);
uint8_t *range_decode_o0_rle(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n);
uint8_t *range_decode_o1_rle(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n);

}  // namespace tessaloom
