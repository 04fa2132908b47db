// Decode properties shared by the two containers with the same stream header
// (4x16 and adaptive arithmetic): flags byte, then the decoded length as a
// varint unless FLAG_NOSIZE (striped streams always store it).
//
// For any input the decoders must stay inside their buffers, and:
//  - the allocating form and the _into form with exactly the stored length
//    agree (both fail, or both give the same bytes);
//  - a capacity one byte short of the stored length is refused; one byte more
//    changes nothing, striped or not;
//  - a FLAG_NOSIZE stream is refused without an output buffer, and with one
//    never reports more bytes than the capacity it was given;
//  - heap use during a call stays within decode_budget() of the decoded
//    length (the stored length, or the capacity given);
//  - a stored length above 0x7FFFFFFE is refused by the striped decoders,
//    and by plain decoders that say so (the arithmetic codec's; a plain 4x16
//    stream can legitimately describe such a length, e.g. one symbol packed
//    with no payload, so there it is only held to the capacity refusal).
#pragma once

#include <cstdint>

#include "alloc_meter.h"
#include "common/varint.h"
#include "fuzz_support.h"
#include "tessaloom/flags.h"

namespace fuzzsupport {

struct ContainerDecoder {
    uint8_t *(*uncompress_into)(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size);
    uint8_t *(*uncompress)(const uint8_t *in, uint32_t in_size, uint32_t *out_size);
    bool refuses_long_plain;  // plain streams above 0x7FFFFFFE bytes are refused
};

// The stored length of a stream, or false when it has none (FLAG_NOSIZE).
inline bool stored_length(const uint8_t *in, uint32_t n, uint32_t *len) {
    const bool striped = (in[0] & FLAG_STRIPE) != 0;
    if (!striped && (in[0] & FLAG_NOSIZE)) return false;
    tessaloom::varint_get_u32(in + 1, in + n, len);
    return true;
}

inline void check_container_decode(const ContainerDecoder &api, const uint8_t *in, size_t size) {
    if (size > 0xFFFFFFFFu) return;
    const uint32_t n = uint32_t(size);
    uint32_t sz = 12345;
    if (n == 0) {
        Owned a(api.uncompress(in, 0, &sz));
        FUZZ_CHECK(!a, "an empty input is refused");
        return;
    }
    const bool striped = (in[0] & FLAG_STRIPE) != 0;
    uint32_t len = 0;
    if (!stored_length(in, n, &len)) {
        Owned a(api.uncompress(in, n, &sz));
        FUZZ_CHECK(!a, "a FLAG_NOSIZE stream needs an output buffer");
        const uint32_t caps[] = {0, 1, 7, n, 4 * n + 16};
        for (uint32_t cap : caps) {
            if (cap > kMaxDecoded) continue;
            ExactBuffer b(cap);
            uint32_t got = cap;
            AllocMeter meter;
            uint8_t *r = api.uncompress_into(in, n, b.data(), &got);
            FUZZ_CHECK(meter.peak() <= decode_budget(cap), "heap use bounded by the decoded length");
            if (r) {
                FUZZ_CHECK(r == b.data(), "the caller's buffer is returned");
                FUZZ_CHECK(got <= cap, "no more bytes than the capacity");
            }
        }
        return;
    }
    if (len > 0x7FFFFFFEu && (striped || api.refuses_long_plain)) {
        Owned a(api.uncompress(in, n, &sz));
        FUZZ_CHECK(!a, "a stored length above 0x7FFFFFFE is refused");
        return;
    }
    if (len > kMaxDecoded) {
        // Too long to decode here: a smaller caller buffer must be refused
        // before any work (the capacity test comes first).
        ExactBuffer b(kMaxDecoded);
        uint32_t got = kMaxDecoded;
        FUZZ_CHECK(!api.uncompress_into(in, n, b.data(), &got), "capacity below the stored length");
        return;
    }
    Owned a;
    {
        AllocMeter meter;
        a.reset(api.uncompress(in, n, &sz));
        FUZZ_CHECK(meter.peak() <= decode_budget(len), "heap use bounded by the decoded length");
    }
    if (a) FUZZ_CHECK(sz <= len, "no more bytes than the stored length");

    ExactBuffer exact(len);
    uint32_t got = len;
    uint8_t *r = api.uncompress_into(in, n, exact.data(), &got);
    FUZZ_CHECK((r != nullptr) == (a != nullptr), "allocating and exact-capacity forms agree");
    if (r) {
        FUZZ_CHECK(r == exact.data(), "the caller's buffer is returned");
        FUZZ_CHECK(same_bytes(r, got, a.get(), sz), "allocating and exact-capacity forms agree");
    }
    if (len > 0) {
        ExactBuffer shortb(len - 1);
        got = len - 1;
        FUZZ_CHECK(!api.uncompress_into(in, n, shortb.data(), &got),
                   "a capacity below the stored length is refused");
    }
    ExactBuffer longer(size_t(len) + 1);
    got = len + 1;
    r = api.uncompress_into(in, n, longer.data(), &got);
    FUZZ_CHECK((r != nullptr) == (a != nullptr), "a larger capacity changes nothing");
    if (r) FUZZ_CHECK(same_bytes(r, got, a.get(), sz), "a larger capacity changes nothing");
}

}  // namespace fuzzsupport
