// The levels of levels.h.  Levels 1 to 6 map a sampled look at the block
// to 4x16 flags by rules that differ only in which transforms they may use
// (each transform costs speed on both sides when chosen); levels 7 to 9
// code the block with every candidate and keep the smallest.
//
// The figures below come from bench_tessaloom_auto --dump (every corpus
// block of 1 MiB coded with every candidate).
#include "frame/levels.h"

#include <tessaloom/flags.h>

#include <algorithm>

namespace tessaloom::frame {
namespace {

// The sample of levels 1 to 6: kLookSlices slices of kLookSlice bytes
// spread evenly over the block.  The look costs about 4 ns a sampled byte
// (the order-1 counting, each count waiting on the one before when pairs
// repeat), so a look at every byte of a 1 MiB block took half as long as
// its 4x16 order-1 encoding.  On the corpus (bench_tessaloom_auto -L 5) 24
// KiB in 12 slices kept the look under a tenth of the encoding and the
// default level 1.7 % above the smallest of every candidate; 16 KiB in 4
// slices came out at 2.7 %, 64 KiB in 16 at 2.4 % for twice the look.
// Slices of 2 KiB are long enough for the local context order 1 is judged
// on.
constexpr uint32_t kLookSlice = 2048;
constexpr uint32_t kLookSlices = 12;
constexpr uint32_t kLookSample = kLookSlice * kLookSlices;

// What one level of 1 to 6 may use.  Order 1 is chosen where the estimate
// says it saves `order1_gain` of order 0's size; run-length coding where at
// least `rle_runs` of the bytes repeat the one before (above 1: never).
// Packing is used even at level 1: it makes decoding faster, not slower (2,
// 4 or 8 symbols a byte leave the entropy decoder that many times fewer
// symbols to decode, and unpacking is a table lookup per byte).
struct Rules {
    double order1_gain;
    bool pack, stripe;
    double rle_runs;
};
constexpr double kNever = 2.0;
// Run-length coding on the corpus, against the best flags without it:
// blocks with runs >= 0.85 (images, core dumps, zero-filled objects) gain 13
// to 83 %; 0.6 to 0.85 (binned qualities, pretty JSON) 1 to 19 %; 0.2 to 0.6
// a few percent on some (twitter JSON, objects) and 0.5 % on full-resolution
// qualities, while the encoder, which tries the coding with and without the
// transform, then runs at about 0.6x.
constexpr Rules kRules[] = {
    {0.10, true, false, kNever},   // 1
    {0.01, true, false, kNever},   // 2
    {0.01, true, true, kNever},    // 3
    {0.01, true, true, 0.85},      // 4
    {0.01, true, true, 0.6},       // 5
    {0.01, true, true, 0.2},       // 6
};
constexpr int kLastRuleLevel = 6;
static_assert(sizeof kRules / sizeof kRules[0] == kLastRuleLevel);

// The arithmetic coder decodes 10 to 20 times slower than the 4x16 coder, so
// it is kept only where it is smaller by these margins (per mille of the
// best 4x16 size).  Over the corpus' 67 blocks of 1 MiB, with every
// candidate tried, 53 blocks are smallest with it, most by under 1 %.  With
// a margin of 0.5 % it is kept on 41 and the corpus grows 0.04 % over the
// smallest (no file above 0.41 %, within the 0.5 % --best promises); with 2
// % on 19 (images and objects with runs, read names, text), 0.24 % over the
// smallest, the files where the slow decoding buys the most.  Level 8 tries
// only the arithmetic candidate the full look predicts.
constexpr uint64_t kBestMarginPerMille = 5;    // level 9
constexpr uint64_t kHighMarginPerMille = 20;   // level 8

// True when `arith` bytes beat `base` bytes by at least `margin` per mille.
bool wins_by(uint32_t arith, uint32_t base, uint64_t margin) {
    return uint64_t(arith) * 1000 < uint64_t(base) * (1000 - margin);
}

// The smallest of the candidates of one codec; ties keep the earlier
// candidate, so the choice is deterministic.  Size UINT32_MAX when none
// codes.
struct Trial {
    Spec spec;
    uint32_t size = UINT32_MAX;
};
Trial smallest(const uint8_t *in, uint32_t n, Codec codec, ByteBuffer &scratch) {
    Trial best;
    for (const Spec &c : auto_candidates()) {
        if (c.codec != codec) continue;
        const uint32_t size = coded_length(in, n, c, scratch);
        if (size < best.size) best = {c, size};
    }
    return best;
}

}  // namespace

BlockStats measure_sample(const uint8_t *in, uint32_t n, Order1Counts &o1) {
    if (n <= kLookSample) return measure_block(in, n, o1);
    uint8_t sample[kLookSample];
    const uint64_t step = (n - kLookSlice) / (kLookSlices - 1);
    for (uint32_t k = 0; k < kLookSlices; ++k)
        std::copy_n(in + k * step, kLookSlice, sample + size_t(k) * kLookSlice);
    BlockStats s = measure_block(sample, kLookSample, o1);
    s.n = n;
    return s;
}

Spec choose_rans16_from_stats(const BlockStats &s, int level) {
    const Rules &r = kRules[std::clamp(level, kMinLevel, kLastRuleLevel) - 1];
    const uint32_t wide = FLAG_AUTO_WIDE32;
    // Tiny blocks: the stream (or the stored block) is a few bytes either way.
    if (s.n < 64) return {Codec::rans16, 0};
    // As in choose_from_stats(): an order-1 estimate from a sample with more
    // distinct pairs than a quarter of its length is mostly the sample's own
    // sparseness, and near-random bytes without repeats are stored.
    const bool sparse = double(s.pairs) > s.sampled / 4.0;
    const double h1 = sparse ? s.h0 : s.h1;
    if (s.h0 > 7.95 && h1 > 7.5 && s.runs < 0.02) return {Codec::stored, 0};
    if (r.stripe && std::min(s.stride_h0[0], s.stride_h0[1]) < 0.95 * std::min(s.h0, h1)) {
        const uint32_t n_col = s.stride_h0[1] < s.stride_h0[0] ? 4 : 2;
        const uint32_t rle = r.rle_runs <= 1 ? uint32_t(FLAG_RLE) : 0;  // columns try it where the level may
        return {Codec::rans16, uint32_t(FLAG_STRIPE | FLAG_PACK | 0x01) | rle | n_col << 8 | wide};
    }
    uint32_t f = wide;
    if (r.pack && s.symbols <= 16) f |= FLAG_PACK;
    if (s.symbols == 1) return {Codec::rans16, f};
    if (!sparse && (h1 < (1 - r.order1_gain) * s.h0 || s.runs > 0.95)) f |= 0x01;
    // Order 1 over a packed alphabet of 4 or fewer turns the 16 pairs into
    // up to 65536 (3 to 9 % larger on DNA and 4-level qualities).
    if ((f & 0x01) && s.symbols <= 4) f &= ~uint32_t(FLAG_PACK);
    // Short blocks with few repeats pay more for learning the runs than
    // they save (3 % on 16 KB of DNA).
    if (s.runs >= r.rle_runs && !(s.n < 65536 && s.runs < 0.55)) f |= FLAG_RLE;
    return {Codec::rans16, f};
}

Spec choose_for_level(const uint8_t *in, uint32_t n, int level, Order1Counts &o1, ByteBuffer &scratch) {
    if (level <= kLastRuleLevel) return choose_rans16_from_stats(measure_sample(in, n, o1), level);
    const Trial base = smallest(in, n, Codec::rans16, scratch);
    Trial arith;
    uint64_t margin = kBestMarginPerMille;
    if (level >= kMaxLevel) {
        arith = smallest(in, n, Codec::range, scratch);
    } else if (level == kMaxLevel - 1) {
        // One arithmetic candidate: the one the full look predicts.
        margin = kHighMarginPerMille;
        const Spec pick = choose_auto(in, n, o1);
        if (pick.codec == Codec::range) arith = {pick, coded_length(in, n, pick, scratch)};
    }
    if (arith.size != UINT32_MAX && wins_by(arith.size, base.size, margin)) return arith.spec;
    return base.size != UINT32_MAX ? base.spec : Spec{Codec::stored, 0};
}

}  // namespace tessaloom::frame
