/* Flag bits shared by the 4x16 rANS container (rans16.h) and the adaptive
 * arithmetic container (range.h).
 *
 * The low byte of a flags word is stored as the first byte of every stream;
 * higher bits steer the encoder only.  A bit that means the same in both
 * containers is defined once here. */
#ifndef TESSALOOM_FLAGS_H
#define TESSALOOM_FLAGS_H

enum {
    ORDER_MASK   = 0x03, /* model order bits; 1 selects order-1 */
    FLAG_WIDE32  = 0x04, /* 4x16 only: 32 interleaved states instead of 4 */
    FLAG_EXT     = 0x04, /* arithmetic only: external coder (always refused) */
    FLAG_STRIPE  = 0x08, /* split into N interleaved byte columns */
    FLAG_NOSIZE  = 0x10, /* do not store the decoded length */
    FLAG_CAT     = 0x20, /* store the data uncompressed */
    FLAG_RLE     = 0x40, /* run-length transform / run-length coders */
    FLAG_PACK    = 0x80, /* pack 2, 4 or 8 symbols per byte when few occur */

    /* 4x16 encoder steering bits, never stored in a stream. */
    FLAG_STRIPE_O1_ONLY = 0x10000, /* striped columns try order-1 only */
    FLAG_AUTO_WIDE32    = 0x20000  /* inputs > 49999 bytes: force FLAG_WIDE32 */
};

/* The bits a well-formed flags word may hold, for callers that check a word
 * before encoding (the tessaloom program's --codec, the Python binding).
 * The order bits must be 0 or 1: the 4x16 encoder codes bit 0 alone but
 * stores bit 1, and the arithmetic encoder codes order 3 as order 0 while
 * its striped columns read it as order 1.  The arithmetic codec takes no
 * FLAG_EXT (not built in) and at most 255 columns (bits 8..15). */
enum {
    RANS16_FLAG_BITS = (0xFFFF | FLAG_STRIPE_O1_ONLY | FLAG_AUTO_WIDE32) & ~0x02,
    RANGE_FLAG_BITS  = 0xFFFF & ~0x02 & ~FLAG_EXT
};

/* Bits 8 to 15 of a 4x16 flags word (8 to 31 for the arithmetic codec) hold
 * the stripe count; 0 means 4. */
#define TESSALOOM_STRIPES(n) ((int)(n) << 8)

#endif
