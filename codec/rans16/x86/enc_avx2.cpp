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
#include "rans16/x86/target.h"  // TESSALOOM_X86: this file is x86 code only
#ifdef TESSALOOM_X86
#include <cstring>

#include "rans16/kernels.h"
#include "rans16/o0_kernel.h"
#include "rans16/o1_kernel.h"
#include "rans16/x86/lane_tables.h"
#include "rans16/x86/target.h"

namespace tessaloom::x86 {
namespace {

// ---------------------------------------------------------------- step
//
// One AVX2 coding step of eight encoder lanes.
//
// The lanes' SymbolCoder records (four 32-bit words each: limit, recip,
// bias, comp_freq | recip_shift << 16) are loaded as 128-bit rows and
// transposed into one vector per field.  Then, as in the scalar step:
//   renormalise: lanes with x >= limit emit their low 16 bits and shift;
//   code:        x += bias + ((x * recip) >> recip_shift) * comp_freq.
// x < 2^31 and limit <= 2^31, so x >= limit is the signed x > limit - 1.
// recip_shift is 32 + (0..11): the quotient is the high half of the 64-bit
// product shifted right by recip_shift - 32, one variable shift per lane.

static_assert(offsetof(SymbolCoder, limit) == 0 && offsetof(SymbolCoder, recip) == 4 &&
                  offsetof(SymbolCoder, bias) == 8 && offsetof(SymbolCoder, comp_freq) == 12 &&
                  offsetof(SymbolCoder, recip_shift) == 14,
              "the transpose reads SymbolCoder as four little-endian 32-bit words");

TL_INLINE_AVX2 __m256i avx2_record_pair(const SymbolCoder *lo, const SymbolCoder *hi) {
    __m256i v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo)));
    return _mm256_inserti128_si256(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// Renormalises and codes the eight lanes st[0..8) (lane j uses record
// r[j]); the emitted words are stored below p, which moves down by two bytes
// per word.  The states stay in memory between steps: the encoder is bound
// by throughput, not by the latency of its state chain, and holding one
// vector at a time keeps every 256-bit value in a register (target.h).
// The 16-byte store may write up to 14 bytes below the kept words; they lie
// in the working area and are overwritten by the next store or the flush.
TL_INLINE_AVX2 void avx2_enc_lanes(uint32_t *st, const SymbolCoder *const r[8], uint8_t *&p) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st));
    // Rows j and j+4 share a register; after two unpack rounds each 128-bit
    // half holds one field of four lanes, in lane order.
    __m256i a0 = avx2_record_pair(r[0], r[4]), a1 = avx2_record_pair(r[1], r[5]);
    __m256i a2 = avx2_record_pair(r[2], r[6]), a3 = avx2_record_pair(r[3], r[7]);
    __m256i t0 = _mm256_unpacklo_epi32(a0, a1), t1 = _mm256_unpackhi_epi32(a0, a1);
    __m256i t2 = _mm256_unpacklo_epi32(a2, a3), t3 = _mm256_unpackhi_epi32(a2, a3);
    __m256i limit = _mm256_unpacklo_epi64(t0, t2);
    __m256i recip = _mm256_unpackhi_epi64(t0, t2);
    __m256i bias = _mm256_unpacklo_epi64(t1, t3);
    __m256i cf_rs = _mm256_unpackhi_epi64(t1, t3);

    // Renormalise: compact the emitting lanes to the top, keep their low 16
    // bits as eight words (low 8 bytes of each half, joined), store, advance.
    __m256i emit = _mm256_cmpgt_epi32(x, _mm256_sub_epi32(limit, TL_SPLAT(kLanes1)));
    uint32_t m = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(emit)));
    __m256i perm = _mm256_load_si256(reinterpret_cast<const __m256i *>(kCompaction[m].data()));
    __m256i w = _mm256_permutevar8x32_epi32(x, perm);
    const __m256i low_halves = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,
                                                0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    w = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(w, low_halves), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p - 16), _mm256_castsi256_si128(w));
    p -= 2 * _mm_popcnt_u32(m);
    x = _mm256_blendv_epi8(x, _mm256_srli_epi32(x, 16), emit);

    // Code: q = hi32(x * recip) >> (recip_shift - 32); x += bias + q * comp_freq.
    __m256i even = _mm256_mul_epu32(x, recip);
    __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(recip, 32));
    __m256i hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    __m256i q = _mm256_srlv_epi32(hi, _mm256_sub_epi32(_mm256_srli_epi32(cf_rs, 16), TL_SPLAT(kLanes32)));
    __m256i cf = _mm256_and_si256(cf_rs, TL_SPLAT(kLanesFFFF));
    x = _mm256_add_epi32(_mm256_add_epi32(x, bias), _mm256_mullo_epi32(q, cf));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st), x);
}

// ---------------------------------------------------------------- loops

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

// Order-1 coding reads each lane's bytes from its own segment, 32 streams w
// bytes apart.  When w is a multiple of 4096 all 32 streams map to the same
// set of the level-1 cache, which holds only 8 of them, and every byte read
// misses.  So the steps run in chunks of kChunk: before a chunk, each lane's
// record offsets for the chunk's steps are computed from its segment in one
// sequential pass and staged in a small array whose rows lie in different
// cache sets, and the steps read only the staged offsets.  The records and
// the order of coding are unchanged, so are the words.
constexpr uint32_t kChunk = 32;

// Byte offset of the record of the pair (ctx, sym): (ctx * 256 + sym) * 16.
static_assert(sizeof(SymbolCoder) == 16, "the staged offsets assume 16-byte records");
inline uint32_t o1_offset(uint32_t ctx, uint32_t sym) { return ctx << 12 | sym << 4; }

// Fills stage[k * kChunk + s] (k < 32, s < len) with the record offset of
// lane k's position seg[k] + lo + s, in the context of the byte before it.
TL_INLINE_AVX2 void o1_stage_chunk(const uint8_t *in, const size_t seg[32], uint32_t lo,
                                   uint32_t len, uint32_t *stage) {
    for (int k = 0; k < 32; k++) {
        const uint8_t *q = in + seg[k] + lo;
        uint32_t *row = stage + k * kChunk;
        if (len == kChunk) {
            for (uint32_t s = 0; s < kChunk; s += 8) {
                const __m256i ctx = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q + s - 1)));
                const __m256i sym = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q + s)));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + s),
                                    _mm256_or_si256(_mm256_slli_epi32(ctx, 12), _mm256_slli_epi32(sym, 4)));
            }
        } else {
            for (uint32_t s = 0; s < len; s++) row[s] = o1_offset(*(q + s - 1), q[s]);
        }
    }
}

// Steps i = last .. 1 of order 1 (lane k codes position k*w + i in the
// context of position k*w + i - 1), then step 0, every lane in context 0.
// seg[k] = k * w and the chunk stage are given by the caller (no stack array
// of this function can then be given 32-byte alignment; see target.h).
TL_TARGET_AVX2 TL_NOINLINE uint8_t *enc_o1_steps(const SymbolCoder *coders, const uint8_t *in, uint32_t w,
                                                 const size_t seg[32], uint32_t *stage, uint32_t st[32],
                                                 uint8_t *p, const uint8_t *floor) {
    const SymbolCoder *r[8];
    const uint8_t *const base = reinterpret_cast<const uint8_t *>(coders);
    for (uint32_t hi = w - 1; hi > 0;) {
        const uint32_t lo = hi >= kChunk ? hi - kChunk + 1 : 1;
        o1_stage_chunk(in, seg, lo, hi - lo + 1, stage);
        for (uint32_t s = hi - lo + 1; s-- > 0;) {
            if (size_t(p - floor) < kStepRoom) return nullptr;
            const uint32_t *at = stage + s;
            for (int j = 0; j < 8; j++)
                r[j] = reinterpret_cast<const SymbolCoder *>(base + at[(24 + j) * kChunk]);
            avx2_enc_lanes(st + 24, r, p);
            for (int j = 0; j < 8; j++)
                r[j] = reinterpret_cast<const SymbolCoder *>(base + at[(16 + j) * kChunk]);
            avx2_enc_lanes(st + 16, r, p);
            for (int j = 0; j < 8; j++)
                r[j] = reinterpret_cast<const SymbolCoder *>(base + at[(8 + j) * kChunk]);
            avx2_enc_lanes(st + 8, r, p);
            for (int j = 0; j < 8; j++)
                r[j] = reinterpret_cast<const SymbolCoder *>(base + at[j * kChunk]);
            avx2_enc_lanes(st + 0, r, p);
        }
        hi = lo - 1;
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
        uint32_t stage[32 * x86::kChunk];
        uint8_t *const q = x86::enc_o1_steps(coders, in, w, seg, stage, R, p, floor);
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

#endif  // TESSALOOM_X86
