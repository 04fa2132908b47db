// Internals of the 4x16 container shared by its encode and decode files
// (container_encode.cpp, container_decode.cpp).  Not part of the public
// interface.
//
// Read this first.  A plain stream is
//   flags | [length] | [k, values.., P] | [A, L, (M bytes | C, C bytes)] | payload
// written front to back: the length unless FLAG_NOSIZE; the packing section
// with FLAG_PACK; the run-length section with FLAG_RLE (A = 2M + 1 when
// the M metadata bytes are stored, 2M when coded by the order-0 kernel of
// the stream's width into C bytes); then the payload to the end of the
// stream, a kernel block or, under FLAG_CAT, the bytes themselves.  The
// transforms nest: packing first, run-length on the packed bytes, the
// kernel on the literals.  A striped stream (FLAG_STRIPE) is
//   flags | length | N | N column lengths | N plain FLAG_NOSIZE streams
// with column i holding input bytes i, i + N, i + 2N, ..., written and read
// by container/stripe.h with this container's entry points as the column
// coders.  Kernels are reached only through rans16_select_encoder /
// rans16_select_decoder (cpu/select.h), so the processor and the cpu mask
// decide the variant at every call.
//
// Every writer here checks the room it was given: where a field does not
// fit, the call fails instead of leaving the field out or writing past the
// capacity.  With a capacity of at least rans16_compress_bound() nothing
// ever fails for lack of room, so those streams are exactly the ones the
// format prescribes.
#pragma once

#include <cstdint>

#include "cpu/select.h"
#include "rans16/bound.h"
#include "tessaloom/rans16.h"

namespace tessaloom {

// Decoder of plain streams behind rans16_uncompress_into(), same arguments
// and results (in_size >= 1).  It does not look at the stripe bit: the entry
// point and stripe_decode (container/stripe.h, which decodes striped
// streams with it as the column decoder) decide which streams reach it.
uint8_t *container_decode_plain(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size);

}  // namespace tessaloom
