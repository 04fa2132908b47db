// AVX2 encoders of the 32-way block format, orders 0 and 1.
//
// Read this first.  A 32-way block is: frequency table, 32 initial decoder
// states (R0 first), then 16-bit words in the order the decoder takes them.
// The encoder runs backwards over the input and stores words downward from
// the end of its working area, so the scalar kernel codes lanes 31 down to 0
// of every step, each storing its word (if any) just below the previous one.
// Here the 32 lanes are four vectors of eight; vectors are handled from lanes
// 24-31 down to 0-7, and within a vector the emitting lanes' words are laid
// down in one store with the highest lane at the highest address.  A lane's
// emission depends only on its own state and record, so the words land
// exactly where the scalar kernel puts them: the blocks are byte-identical.
//
// Everything around the vector loop (capacity, counting, the table, the
// positions coded one lane at a time, the room check, the flush) is the
// scalar kernels' own frame (o0_encode, o1_encode), which runs these loops
// as its lanes.
#include <cstring>

#include "rans16/o0_kernel.h"
#include "rans16/o1_kernel.h"
#include "rans16/x86/enc_avx2_step.h"
#include "tessaloom/rans16_kernels.h"

namespace tessaloom::x86 {
namespace {

// Room a step of 32 lanes must find above the table before it runs, as in
// the scalar kernels (rans_enc_room): words of this step and the flush.  The
// step's 16-byte stores reach at most 64 bytes below p, well inside it.
constexpr size_t kStepRoom = 2 * 32 + 4 * 32;

// Blocks b = nblocks-1 .. 0 of order 0: lane j codes in[32b + j].
// Returns the word pointer, or null when the room above floor ran out.
TL_TARGET_AVX2 TL_NOINLINE uint8_t *enc_o0_blocks(const SymbolCoder *coders, const uint8_t *in,
                                                  uint32_t nblocks, uint32_t st[32], uint8_t *p,
                                                  const uint8_t *floor) {
    for (uint32_t b = nblocks; b-- > 0;) {
        if (size_t(p - floor) < kStepRoom) return nullptr;
        const uint8_t *blk = in + size_t(b) * 32;
        const SymbolCoder *r[8];
        for (int j = 0; j < 8; j++) r[j] = &coders[blk[24 + j]];
        avx2_enc_lanes(st + 24, r, p);
        for (int j = 0; j < 8; j++) r[j] = &coders[blk[16 + j]];
        avx2_enc_lanes(st + 16, r, p);
        for (int j = 0; j < 8; j++) r[j] = &coders[blk[8 + j]];
        avx2_enc_lanes(st + 8, r, p);
        for (int j = 0; j < 8; j++) r[j] = &coders[blk[j]];
        avx2_enc_lanes(st + 0, r, p);
    }
    return p;
}

// Order-1 record of the byte at q, coded in the context of the byte before
// it: one little-endian 16-bit load gives context | symbol << 8, and the
// record index context * 256 + symbol is that value with its bytes swapped.
inline const SymbolCoder *o1_record(const SymbolCoder *coders, const uint8_t *q) {
    uint16_t pair;
    std::memcpy(&pair, q - 1, 2);
    return &coders[uint16_t(pair << 8 | pair >> 8)];
}

// Steps i = last .. 1 of order 1 (lane k codes position k*w + i in the
// context of position k*w + i - 1), then step 0, every lane in context 0.
// seg[k] = k * w is filled by the caller (no stack array of this function
// can then be given 32-byte alignment; see target.h).
TL_TARGET_AVX2 TL_NOINLINE uint8_t *enc_o1_steps(const SymbolCoder *coders, const uint8_t *in, uint32_t w,
                                                 const size_t seg[32], uint32_t st[32], uint8_t *p,
                                                 const uint8_t *floor) {
    const SymbolCoder *r[8];
    for (uint32_t i = w - 1; i > 0; i--) {
        if (size_t(p - floor) < kStepRoom) return nullptr;
        const uint8_t *at = in + i;
        for (int j = 0; j < 8; j++) r[j] = o1_record(coders, at + seg[24 + j]);
        avx2_enc_lanes(st + 24, r, p);
        for (int j = 0; j < 8; j++) r[j] = o1_record(coders, at + seg[16 + j]);
        avx2_enc_lanes(st + 16, r, p);
        for (int j = 0; j < 8; j++) r[j] = o1_record(coders, at + seg[8 + j]);
        avx2_enc_lanes(st + 8, r, p);
        for (int j = 0; j < 8; j++) r[j] = o1_record(coders, at + seg[j]);
        avx2_enc_lanes(st + 0, r, p);
    }
    // Step 0: the first byte of every segment, context 0 (records 0..255).
    if (size_t(p - floor) < kStepRoom) return nullptr;
    for (int j = 0; j < 8; j++) r[j] = &coders[in[seg[24 + j]]];
    avx2_enc_lanes(st + 24, r, p);
    for (int j = 0; j < 8; j++) r[j] = &coders[in[seg[16 + j]]];
    avx2_enc_lanes(st + 16, r, p);
    for (int j = 0; j < 8; j++) r[j] = &coders[in[seg[8 + j]]];
    avx2_enc_lanes(st + 8, r, p);
    for (int j = 0; j < 8; j++) r[j] = &coders[in[seg[j]]];
    avx2_enc_lanes(st + 0, r, p);
    return p;
}

}  // namespace
}  // namespace tessaloom::x86

using namespace tessaloom;

namespace {

// The vector loops as the lanes of the scalar frames (o0_kernel.h,
// o1_kernel.h), which do everything else.

struct O0Avx2Lanes {
    // The n mod 32 trailing positions first, lane by lane, as the scalar
    // kernel does them (a partial block is all its loop then sees).  The
    // frame's renormalisation choice does not matter: same bytes either way.
    static bool encode(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t (&R)[32],
                       uint8_t *&p, const uint8_t *floor, bool /*branchy*/) {
        const uint32_t full = n & ~31u;
        if (!o0_encode_lanes<32, false>(in + full, n - full, coders, R, p, floor)) return false;
        uint8_t *const q = x86::enc_o0_blocks(coders, in, n / 32, R, p, floor);
        if (!q) return false;
        p = q;
        return true;
    }
};

struct O1Avx2Lanes {
    static bool encode(const uint8_t *in, uint32_t n, const SymbolCoder *coders, uint32_t (&R)[32],
                       uint8_t *&p, const uint8_t *floor) {
        if (!o1_encode_tail<32>(in, n, coders, R[31], p, floor)) return false;
        const uint32_t w = n / 32;
        size_t seg[32];
        for (uint32_t k = 0; k < 32; k++) seg[k] = size_t(k) * w;
        uint8_t *const q = x86::enc_o1_steps(coders, in, w, seg, R, p, floor);
        if (!q) return false;
        p = q;
        return true;
    }
};

}  // namespace

extern "C" uint8_t *rans16_enc_o0_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o0_encode<32, O0Avx2Lanes>(in, n, out, out_size, O0EncodeOptions{8, false, false});
}

extern "C" uint8_t *rans16_enc_o1_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return o1_encode<32, O1Avx2Lanes>(in, n, out, out_size);
}
