// The decoded length that a 4x16 or arithmetic container stream stores
// right after its flags byte, read without decoding anything.
//
// Both containers begin the same way: a flags byte, then the decoded length
// as a varint unless FLAG_NOSIZE is set.  A striped stream always stores it
// (container/stripe.h), whatever its NOSIZE bit says, and its decoder is
// chosen by FLAG_STRIPE first; so is this reading.
#pragma once

#include <cstdint>

#include "common/varint.h"
#include "tessaloom/flags.h"

namespace tessaloom {

// The stored length, or -1 when there is none to read: no bytes, a
// FLAG_NOSIZE stream, a length varint cut short, or a length above max_len
// (which the container's decoder refuses).
inline int64_t container_stored_length(const uint8_t *in, uint32_t in_size, uint32_t max_len) {
    if (!in || in_size == 0) return -1;
    if ((in[0] & FLAG_NOSIZE) && !(in[0] & FLAG_STRIPE)) return -1;
    uint32_t len;
    if (varint_get_u32(in + 1, in + in_size, &len) == 0 || len > max_len) return -1;
    return len;
}

}  // namespace tessaloom
