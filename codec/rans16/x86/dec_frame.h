// The frame around the vector loops of the 32-way decoders: the checks, the
// tables, the initial states and the output, exactly as the scalar 32-way
// decoders do them, so that every variant accepts and rejects the same
// blocks.  The vector loops then only decode.  First the two pieces the
// frames use: the padded word source and the 32 x 32 byte transpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rans16/rans_step.h"
#include "rans16/x86/target.h"

#ifdef TESSALOOM_X86

namespace tessaloom::x86 {

// ---------------------------------------------------------------- padded words
//
// A vector step loads a fixed number of bytes at the word pointer whatever
// the lanes take (AVX2: four 16-byte loads spanning at most 64 bytes; SSE4.1:
// eight 8-byte loads spanning at most 64).  The main loop runs only while
// that many bytes are left in the block.  Past that point, the unread bytes
// are copied to the front of a zero-filled local buffer and the loop goes on
// there, copying again whenever the buffer in turn runs short; so no load
// ever leaves the block or the buffer.  A valid block takes exactly the words
// its encoder wrote, so it never takes a word of the padding; a block that
// runs out of words does, which the decoder sees after the run (overran) and
// refuses, as the scalar decoder refuses a word missing at the end.

class PaddedWords {
public:
    static constexpr size_t kSize = 128;

    explicit PaddedWords(const uint8_t *end) : end_(end) {}

    // Moves the bytes left between ptr and the end of the real words to the
    // front of the buffer, zeroes the rest, and returns the new pointer.
    const uint8_t *refill(const uint8_t *ptr) {
        size_t left = ptr < end_ ? size_t(end_ - ptr) : 0;
        if (left > kSize) left = kSize;  // callers refill with < 72 bytes left
        std::memmove(buf_, ptr, left);
        std::memset(buf_ + left, 0, kSize - left);
        end_ = buf_ + left;
        return buf_;
    }

    const uint8_t *limit() const { return buf_ + kSize; }

    // End of the real words after a refill (for end-checked loads).
    const uint8_t *words_end() const { return end_; }

    // Whether the word pointer (in the buffer) went past the real words.
    bool overran(const uint8_t *ptr) const { return ptr > end_; }

private:
    alignas(16) uint8_t buf_[kSize];
    const uint8_t *end_;  // end of the real words (in the block or in buf_)
};

// ---------------------------------------------------------------- transpose
//
// An order-1 step yields one byte for each of the 32 segments; 32 steps are
// staged as rows stage[step][lane] and written out as 32 runs of 32 bytes,
// lane k's run at out + k * w (the decoders stage 64 steps, two such
// halves, so that each segment receives a whole 64-byte line).  Each 16 x 16 quadrant is transposed by four
// rounds of the same perfect shuffle, row'[2i] = unpacklo_epi8(row[i],
// row[i+8]) and row'[2i+1] = unpackhi_epi8(row[i], row[i+8]): a byte at
// (row r3r2r1r0, column c3c2c1c0) moves to (r2r1r0c3, c2c1c0r3), a rotation
// of the eight index bits by one, so four rounds exchange row and column.
// SSE2 only, hence usable from every x86 kernel (TL_INLINE_SSE2).

TL_INLINE_SSE2 void transpose32_store(const uint8_t *stage, uint8_t *out,
                                                                    size_t w) {
    for (int rb = 0; rb < 2; rb++) {
        for (int cb = 0; cb < 2; cb++) {
            __m128i r[16], t[16];
            for (int k = 0; k < 16; k++)
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(stage + (16 * rb + k) * 32 + 16 * cb));
            for (int round = 0; round < 4; round++) {
                for (int i = 0; i < 8; i++) {
                    t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
                    t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
                }
                for (int k = 0; k < 16; k++) r[k] = t[k];
            }
            for (int k = 0; k < 16; k++)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t(16 * cb + k) * w + 16 * rb), r[k]);
        }
    }
}

// A full stage of 64 steps: transposed into `lines` (lane k's 64 bytes at
// lines + 64k), then each segment's line written by four consecutive
// stores, so that no line of the output is left half written while the 31
// others are stored (with w a multiple of 4096 all 32 share a few sets of
// the level-1 cache, and a half-written line would be evicted and fetched
// again).
TL_INLINE_SSE2 void stage64_store(const uint8_t *stage, uint8_t *lines, uint8_t *out, size_t w) {
    transpose32_store(stage, lines, 64);
    transpose32_store(stage + 32 * 32, lines + 32, 64);
    for (size_t k = 0; k < 32; k++)
        for (int b = 0; b < 64; b += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k * w + b),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(lines + 64 * k + b)));
}

// The first `steps` rows of a partial stage, byte by byte.
static inline void stage_store_partial(const uint8_t *stage, uint32_t steps, uint8_t *out, size_t w) {
    for (uint32_t s = 0; s < steps; s++)
        for (uint32_t k = 0; k < 32; k++) out[k * w + s] = stage[32 * s + k];
}

}  // namespace tessaloom::x86

namespace tessaloom {

// ---------------------------------------------------------------- frames

// Steps per stage of the order-1 vector decoders: 64, so that each segment
// receives whole 64-byte cache lines (stage64_store).
inline constexpr uint32_t kO1Steps = 64;

// Order 0: packed 12-bit slot entries symbol | offset << 8 | freq << 20 (a
// frequency of 4096 wraps to 0; see `single`).
struct DecFrameO0 {
    uint32_t slots[4096];
    uint32_t state[32];
    const uint8_t *words = nullptr;  // first word after the states
    const uint8_t *end = nullptr;    // end of the block
    uint8_t *out = nullptr;
    bool allocated = false;  // out was allocated by the frame
    int single = -1;  // the symbol of a one-symbol table, else -1
};

// Validates the block and prepares decoding; null means fail.  On success
// the returned output (f.out) is the caller's or was allocated here.  A
// one-symbol table whose states are not all 2^15 fails here (its steps leave
// the states as they are, so the final check is already decided).
uint8_t *dec_frame_o0_begin(DecFrameO0 &f, const uint8_t *in, uint32_t in_size, uint8_t *out,
                            uint32_t out_size);

// An order-0 vector decoder: the frame (dec_frame_o0_begin), then
// run(f, ptr, limit, b), which decodes blocks from b while its loads stay
// before limit and returns the next block; it runs on the block, then on
// padded copies.  The trailing out_size mod 32 positions are lookups; then
// the final check of the scalar decoder: one more step of their lanes, and
// every state must be 2^15 (rans_dec_states_home).
template <class Run>
uint8_t *dec_o0_drive(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size, Run run) {
    DecFrameO0 f;
    if (!dec_frame_o0_begin(f, in, in_size, out, out_size)) return nullptr;
    if (f.single >= 0) {  // every slot holds that symbol, and the states are 2^15
        std::memset(f.out, f.single, out_size);
        return f.out;
    }
    const uint32_t nblocks = out_size / 32;
    const uint8_t *ptr = f.words;
    uint32_t b = run(f, &ptr, f.end, 0u);
    if (b < nblocks) {
        x86::PaddedWords pad(f.end);
        while (b < nblocks) {
            ptr = pad.refill(ptr);
            b = run(f, &ptr, pad.limit(), b);
            if (pad.overran(ptr)) return rans_dec_fail(f.out, f.allocated);
        }
    }
    for (uint32_t j = 0; j < out_size % 32; j++) {
        const uint32_t x = f.state[j], e = f.slots[x & 0xFFF];
        f.out[size_t(nblocks) * 32 + j] = uint8_t(e);
        f.state[j] = rans_dec_advance(x, e >> 20, (e >> 8) & 0xFFF, 12);
    }
    if (!rans_dec_states_home(f.state)) return rans_dec_fail(f.out, f.allocated);
    return f.out;
}

// Order 1: per context 2^shift packed entries symbol | offset << 8 |
// freq << (shift == 12 ? 20 : 18); a stored frequency 0 means 4096.
struct DecFrameO1 {
    void *layout = nullptr;           // O1PackedRows of the block's precision
    const uint32_t *table = nullptr;  // its 256 rows of 2^shift entries
    uint32_t shift = 0;
    uint32_t state[32];
    const uint8_t *words = nullptr;
    const uint8_t *end = nullptr;
    uint8_t *out = nullptr;
    bool allocated = false;  // out was allocated by the frame
    // Staging of kO1Steps steps x 32 lanes.  It lives here, reached through
    // a pointer, so that no vector loop owns a stack array the compiler could
    // decide to align to 32 bytes (which Windows x64 GCC cannot honour).
    uint8_t stage[kO1Steps * 32];
    uint8_t lines[kO1Steps * 32];  // a full stage transposed, lane by lane
};

uint8_t *dec_frame_o1_begin(DecFrameO1 &f, const uint8_t *in, uint32_t in_size, uint8_t *out,
                            uint32_t out_size);

// Releases the tables and returns the output when `ok`; otherwise also
// releases an output the frame allocated and returns null.
uint8_t *dec_frame_o1_end(DecFrameO1 &f, bool ok);

// Lane 31's trailing bytes, positions 32 * w .. out_size - 1, with loads
// checked against words_end: false as soon as the state needs a word that is
// not there.
bool dec_o1_tail(DecFrameO1 &f, uint32_t ctx[32], const uint8_t *ptr, const uint8_t *words_end, uint32_t w,
                 uint32_t out_size);

// When every context the lanes can meet has a single symbol, decodes the
// block without steps and returns 1, or returns -1 for a block the scalar
// decoder refuses; 0 when the table has some context with more symbols.
// Such a row leaves every state as it is and takes no word (f = 2^shift:
// 2^shift * (x >> shift) + (x mod 2^shift) = x), so the lanes follow one
// fixed chain of contexts from 0, and the final check is decided by the
// initial states alone.
int dec_o1_single_chain(DecFrameO1 &f, uint32_t out_size);

// An order-1 vector decoder: the frame (dec_frame_o1_begin), then
// run(f, ptr, limit, ctx, s, steps), which decodes steps s .. steps - 1 of
// all lanes into rows of f.stage while its loads stay before limit, and
// returns the step it reached.  It runs on the block, then on padded copies
// of the last words (as order 0 does), so that the scalar tail is left
// only lane 31's out_size mod 32 bytes; a block that takes a padding word
// lacked it and is refused.  Full stages go out as 64-byte runs per segment
// (one call per stage keeps the transpose out of the vector loop's
// registers).  Then the final check: every state back at 2^15.
template <class Run>
uint8_t *dec_o1_drive(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size, Run run) {
    DecFrameO1 f;
    if (!dec_frame_o1_begin(f, in, in_size, out, out_size)) return nullptr;
    if (const int single = dec_o1_single_chain(f, out_size)) return dec_frame_o1_end(f, single > 0);
    const uint32_t w = out_size / 32;
    uint32_t ctx[32] = {};
    const uint8_t *ptr = f.words, *limit = f.end;
    x86::PaddedWords pad(f.end);
    bool padded = false;
    for (uint32_t i = 0; i < w;) {
        const uint32_t steps = w - i < kO1Steps ? w - i : kO1Steps;
        uint32_t s = run(f, &ptr, limit, ctx, 0u, steps);
        while (s < steps) {
            if (padded && pad.overran(ptr)) return dec_frame_o1_end(f, false);
            ptr = pad.refill(ptr);
            limit = pad.limit();
            padded = true;
            s = run(f, &ptr, limit, ctx, s, steps);
        }
        if (padded && pad.overran(ptr)) return dec_frame_o1_end(f, false);
        static_assert(kO1Steps == 64, "stage64_store writes 64-step stages");
        if (steps == kO1Steps) {
            x86::stage64_store(f.stage, f.lines, f.out + i, w);
        } else {
            uint32_t done = 0;
            for (; done + 32 <= steps; done += 32) x86::transpose32_store(f.stage + 32 * done, f.out + i + done, w);
            x86::stage_store_partial(f.stage + 32 * done, steps - done, f.out + i + done, w);
        }
        i += steps;
    }
    const bool ok = dec_o1_tail(f, ctx, ptr, padded ? pad.words_end() : f.end, w, out_size) &&
                    rans_dec_states_home(f.state);
    return dec_frame_o1_end(f, ok);
}

}  // namespace tessaloom

#endif  // TESSALOOM_X86
