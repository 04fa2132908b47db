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
// scalar kernels' own code (rans_step.h, o0_kernel.h, freq*.h).
#include <cstdlib>
#include <cstring>

#include "rans16/freq_o1.h"
#include "rans16/o0_kernel.h"
#include "rans16/rans_step.h"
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

extern "C" uint8_t *rans16_enc_o0_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    bool allocated;
    const uint64_t capacity = rans16_kernel_capacity(n, 0);
    out = rans_enc_open(out, out_size, capacity, &allocated);
    if (!out) return nullptr;
    if (n == 0) {
        *out_size = 0;
        return out;
    }
    uint32_t F[256];
    freq_count_o0(in, n, F, 8, false);
    const size_t table = freq_write_o0(out, F, n);
    if (!table) return rans_enc_fail(out, allocated);
    SymbolCoder coders[256];
    symbol_coders_build(coders, F, RANS16_O0_SHIFT);

    uint8_t *const top = rans_enc_words_top(out, uint32_t(capacity));
    uint8_t *p = top;
    uint32_t R[32];
    for (auto &x : R) x = RANS16_STATE_LOWER;
    // The n mod 32 trailing positions first, lane by lane, as the scalar
    // kernel does them (a partial block is all its loop then sees).
    const uint32_t full = n & ~31u;
    if (!o0_encode_lanes<32, false>(in + full, n - full, coders, R, p, out + table))
        return rans_enc_fail(out, allocated);
    p = x86::enc_o0_blocks(coders, in, n / 32, R, p, out + table);
    if (!p) return rans_enc_fail(out, allocated);
    *out_size = rans_enc_close(out, out + table, p, top, R);
    return out;
}

extern "C" uint8_t *rans16_enc_o1_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    if (n < 32) return nullptr;  // before touching *out_size
    bool allocated;
    const uint64_t capacity = rans16_kernel_capacity(n, 1);
    out = rans_enc_open(out, out_size, capacity, &allocated);
    if (!out) return nullptr;
    SymbolCoder *coders = o1_coders_alloc();
    if (!coders) return rans_enc_fail(out, allocated);
    size_t table = 0;
    if (!freq_write_o1(in, n, 32, out, &table, coders)) {
        std::free(coders);
        return rans_enc_fail(out, allocated);
    }
    uint8_t *const top = rans_enc_words_top(out, uint32_t(capacity));
    const uint8_t *const floor = out + table;
    uint8_t *p = top;
    uint32_t R[32];
    for (auto &x : R) x = RANS16_STATE_LOWER;
    // Lane 31's bytes past 32w first, one by one, each in the context of
    // the byte before it.
    const uint32_t w = n / 32;
    bool ok = rans_enc_room(p, floor, n - 32 * w, 32);
    for (uint32_t k = n; ok && k-- > 32 * w;) rans_enc_put(R[31], p, coders[in[k - 1] * 256 + in[k]]);
    size_t seg[32];
    for (uint32_t k = 0; k < 32; k++) seg[k] = size_t(k) * w;
    if (ok) ok = (p = x86::enc_o1_steps(coders, in, w, seg, R, p, floor)) != nullptr;
    std::free(coders);
    if (!ok) return rans_enc_fail(out, allocated);
    *out_size = rans_enc_close(out, out + table, p, top, R);
    return out;
}
