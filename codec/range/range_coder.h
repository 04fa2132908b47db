// Byte-oriented range coder with a 32-bit interval.
//
// The encoder keeps the interval [low, low + range) modulo 2^32 and shifts a
// byte out of the top of `low` whenever `range` falls below RC_TOP, so range
// stays in [2^24, 2^32) between steps.  An addition to `low` may wrap past
// 2^32; that carry belongs to bytes already shifted out.  They are therefore
// held back: the latest byte in `cache`, and behind it a count of 0xFF bytes
// (`ff_count`), the only bytes a carry can ripple through.  When a byte below
// 0xFF (or a carry) arrives, the held bytes are final: cache + carry, then
// ff_count copies of 0xFF (no carry) or 0x00 (carry), written as one block.
//
// The decoder mirrors the encoder's arithmetic on `code` = value - low, so it
// needs neither low nor the carry.  Its range follows the encoder's step for
// step, so it renormalises exactly as often and reads exactly the bytes the
// encoder wrote: five at start-up, one per shift.  Two facts follow that
// make damage visible at no cost in the decoding loop:
//  - on an encoder's stream the decoder never needs a byte past the end of
//    the coded bytes; when it does (a truncated stream) it stops reading
//    and sets `damaged`, so the caller can give up at once;
//  - the flush writes all four bytes of the final low, so once the last
//    symbol is decoded, value and low agree in the whole 32-bit window:
//    code is exactly 0 (rc_dec_intact).  Changed coded bytes leave some
//    other code behind unless the damage happens to cancel out.
// A count no symbol holds (only reachable on damaged input) also sets
// `damaged` (adaptive_model.h).
//
// The encoder also keeps an end bound: a byte that would pass it is not
// written and `overflow` is set instead, so a payload that cannot fit its
// room is abandoned rather than written past it.  (Room for
// range_payload_limit(n) bytes is not always enough: an order-1 coder still
// learning its 256 models can exceed n * 1.05 + 771 on small inputs.)
//
// All arithmetic is on unsigned 32-bit values and wraps modulo 2^32.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessaloom {

// Both sides renormalise while range < RC_TOP.
constexpr uint32_t RC_TOP = 1u << 24;

struct RangeEncoder {
    uint32_t low;
    uint32_t range;
    uint32_t carry;     // 0 or 1: low wrapped past 2^32 since the last shift
    uint8_t cache;      // last byte shifted out, not yet written
    uint32_t ff_count;  // 0xFF bytes held back behind cache
    uint8_t *out;       // next byte to write
    uint8_t *start;     // first byte of the coded area
    uint8_t *end;       // first byte that must not be written
    uint32_t overflow;  // 1 once a byte did not fit before end
};

struct RangeDecoder {
    uint32_t code;
    uint32_t range;
    const uint8_t *in;   // next byte to read
    const uint8_t *end;  // first byte that must not be read
    uint32_t damaged;    // 1 once the input proved damaged or too short
};

// Coded bytes go to out onwards, never to end or beyond.
inline void rc_enc_start(RangeEncoder *enc, uint8_t *out, uint8_t *end) {
    enc->low = 0;
    enc->range = 0xFFFFFFFFu;
    enc->carry = 0;
    enc->cache = 0;
    enc->ff_count = 0;
    enc->out = out;
    enc->start = out;
    enc->end = end;
    enc->overflow = 0;
}

// Moves the top byte of low out.  A top byte of 0xFF without a carry could
// still become 0x00 (carry-over), so it is only counted.
inline void rc_shift_low(RangeEncoder *enc) {
    if (enc->low < 0xFF000000u || enc->carry) {
        if (uint64_t(enc->end - enc->out) > enc->ff_count) {
            *enc->out++ = uint8_t(enc->cache + enc->carry);
            if (enc->ff_count) {
                std::memset(enc->out, int(uint8_t(enc->carry - 1)), enc->ff_count);
                enc->out += enc->ff_count;
            }
        } else {
            enc->overflow = 1;
        }
        enc->ff_count = 0;
        enc->cache = uint8_t(enc->low >> 24);
    } else {
        enc->ff_count++;
    }
    enc->low <<= 8;
    enc->carry = 0;
}

// Codes [cum, cum + freq) of [0, total).  Requires freq >= 1 and
// cum + freq <= total <= 65519.  Since range >= 2^24 > 256 * total, r >= 256
// and cum * r < range fits in 32 bits; range' = r * freq >= r >= 256, so at
// most three shifts restore range >= RC_TOP.
inline void rc_encode(RangeEncoder *enc, uint32_t cum, uint32_t freq, uint32_t total) {
    const uint32_t r = enc->range / total;
    const uint32_t nlow = enc->low + cum * r;
    if (nlow < enc->low) enc->carry = 1;
    enc->low = nlow;
    enc->range = r * freq;
    while (enc->range < RC_TOP) {
        enc->range <<= 8;
        rc_shift_low(enc);
    }
}

// Flushes low (five shifts: the held byte plus the four bytes of low); what
// remains in cache afterwards is the top of a zero low and is dropped.
// Returns the number of bytes written since rc_enc_start (meaningless once
// overflow is set).
inline uint32_t rc_enc_finish(RangeEncoder *enc) {
    for (int i = 0; i < 5; i++) rc_shift_low(enc);
    return uint32_t(enc->out - enc->start);
}

// Byte 0 is the encoder's initial cache and carries no information.  With
// fewer than five bytes (the encoder writes at least five), code stays 0,
// nothing is read at all and the decoder is damaged from the start.
inline void rc_dec_start(RangeDecoder *dec, const uint8_t *in, const uint8_t *end) {
    dec->range = 0xFFFFFFFFu;
    dec->code = 0;
    dec->damaged = end - in < 5;
    if (!dec->damaged) {
        dec->code = (uint32_t(in[1]) << 24) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 8) |
                    uint32_t(in[4]);
        dec->in = in + 5;
    } else {
        dec->in = end;
    }
    dec->end = end;
}

// The cumulative count selecting the next symbol.  A range below total only
// happens on exhausted or corrupt input; the answer is then 0.
inline uint32_t rc_get_freq(RangeDecoder *dec, uint32_t total) {
    if (total == 0 || dec->range < total) return 0;
    dec->range /= total;
    return dec->code / dec->range;
}

// The step of rc_decode with its products already taken: the code less
// `start` (= cum * r) and the range `range` (= freq * r), then the
// renormalisation.
inline void rc_decode_at(RangeDecoder *dec, uint32_t start, uint32_t range) {
    dec->code -= start;
    dec->range = range;
    while (dec->range < RC_TOP) {
        if (dec->in == dec->end) {
            dec->damaged = 1;
            break;
        }
        dec->code = (dec->code << 8) | *dec->in++;
        dec->range <<= 8;
    }
}

// Removes the symbol's sub-interval, range being the quotient left by
// rc_get_freq, and renormalises.  A shift with no byte left marks the
// decoder damaged and ends the renormalisation; range may then stay below
// RC_TOP, which later steps tolerate (rc_get_freq) until the caller stops.
inline void rc_decode(RangeDecoder *dec, uint32_t cum, uint32_t freq) {
    rc_decode_at(dec, cum * dec->range, freq * dec->range);
}

// After the last symbol: true when nothing showed damage and the decoder
// ended where the encoder's flush leaves it (code 0).
inline bool rc_dec_intact(const RangeDecoder *dec) { return !dec->damaged && dec->code == 0; }

}  // namespace tessaloom
