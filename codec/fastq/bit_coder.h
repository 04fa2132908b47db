// Binary arithmetic coder for the base model: one bit at a time, with the
// probability of a 1 in units of 2^-12.
//
// Both sides keep the interval [x1, x2] of 32-bit values (inclusive).  A bit
// splits it at xmid = x1 + (x2 - x1) / 4096 * p: a 1 keeps [x1, xmid], a 0
// keeps [xmid + 1, x2].  Since p <= 4095, xmid < x2, so both halves are
// non-empty whenever x1 < x2.  Whenever x1 and x2 agree in their top byte,
// that byte is final: the encoder writes it and both sides shift it out (x1
// gains zeros, x2 ones), so after the shifts the top bytes differ and
// x1 < x2 holds before every bit.  The interval can still be narrow when it
// straddles a top-byte boundary (x2 - x1 < 4096 makes xmid = x1); that
// costs coding efficiency for a few bits, never correctness.  No carry can
// arise: nothing is ever added past x2.
//
// The encoder ends with the four bytes of x1, a value inside the final
// interval.  The decoder reads four bytes at start and one per shift, so
// on an encoder's stream it reads exactly the bytes written: a decoder
// that needs a byte past the end (a cut stream) sets `damaged` and reads
// zeros, and one that ends before the end of its bytes has been given
// bytes that are not its own.  Both are reported as damage by the caller.
#pragma once

#include <cstdint>

namespace tessaloom::fastq {

struct BitEncoder {
    uint32_t x1, x2;
    uint8_t *out;        // next byte to write
    uint8_t *end;        // first byte that must not be written
    uint32_t overflow;   // 1 once a byte did not fit
};

struct BitDecoder {
    uint32_t x1, x2, x;
    const uint8_t *in;
    const uint8_t *end;
    uint32_t damaged;    // 1 once a byte past the end was needed
};

inline void bit_enc_start(BitEncoder *e, uint8_t *out, uint8_t *end) {
    e->x1 = 0;
    e->x2 = 0xFFFFFFFFu;
    e->out = out;
    e->end = end;
    e->overflow = 0;
}

inline void bit_enc_byte(BitEncoder *e, uint8_t b) {
    if (e->out < e->end) {
        *e->out++ = b;
    } else {
        e->overflow = 1;
    }
}

// p: probability that bit is 1, in [1, 4095].
inline void bit_encode(BitEncoder *e, int bit, uint32_t p) {
    const uint32_t xmid = e->x1 + ((e->x2 - e->x1) >> 12) * p;
    if (bit) {
        e->x2 = xmid;
    } else {
        e->x1 = xmid + 1;
    }
    while (((e->x1 ^ e->x2) & 0xFF000000u) == 0) {
        bit_enc_byte(e, uint8_t(e->x2 >> 24));
        e->x1 <<= 8;
        e->x2 = (e->x2 << 8) | 0xFF;
    }
}

inline void bit_enc_finish(BitEncoder *e) {
    for (int i = 0; i < 4; i++) {
        bit_enc_byte(e, uint8_t(e->x1 >> 24));
        e->x1 <<= 8;
    }
}

inline uint8_t bit_dec_byte(BitDecoder *d) {
    if (d->in < d->end) return *d->in++;
    d->damaged = 1;
    return 0;
}

inline void bit_dec_start(BitDecoder *d, const uint8_t *in, const uint8_t *end) {
    d->x1 = 0;
    d->x2 = 0xFFFFFFFFu;
    d->x = 0;
    d->in = in;
    d->end = end;
    d->damaged = 0;
    for (int i = 0; i < 4; i++) d->x = (d->x << 8) | bit_dec_byte(d);
}

inline int bit_decode(BitDecoder *d, uint32_t p) {
    const uint32_t xmid = d->x1 + ((d->x2 - d->x1) >> 12) * p;
    const int bit = d->x <= xmid;
    if (bit) {
        d->x2 = xmid;
    } else {
        d->x1 = xmid + 1;
    }
    while (((d->x1 ^ d->x2) & 0xFF000000u) == 0) {
        d->x1 <<= 8;
        d->x2 = (d->x2 << 8) | 0xFF;
        d->x = (d->x << 8) | bit_dec_byte(d);
    }
    return bit;
}

// True when the decoder used exactly the bytes it was given.
inline bool bit_dec_intact(const BitDecoder *d) { return !d->damaged && d->in == d->end; }

}  // namespace tessaloom::fastq
