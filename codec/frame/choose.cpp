// The automatic choice.  One pass over the block counts byte values, runs
// and the byte values of the 2- and 4-byte columns; an order-1 table
// (65536 counters) is filled from a sample of at most kSample bytes (whole
// slices spread over the block, so local context survives).  The entropies
// predict the coded size of each family well enough to rank them:
//   order 0   n * h0 / 8 + a small table
//   order 1   n * h1 / 8 + tables that grow with the (context, symbol) pairs
// and the columns' entropies tell whether the bytes are a table of 16- or
// 32-bit numbers (striping).  The rules below were fitted on the corpus
// against the exhaustive search (bench/bench_tessaloom_auto.cpp).
#include "frame/choose.h"

#include <tessaloom/flags.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/build_once.h"

namespace tessaloom::frame {
namespace {

constexpr uint32_t kSample = 1u << 18;   // order-1 sample, bytes
constexpr uint32_t kSlice = 1u << 14;    // sample slice, bytes

// c * log2(c), from a table for the small counts that fill the order-1
// rows of varied data (about 4 a pair in 256 KB of random bytes, where one
// log2 call per counter was a quarter of the look).  The table holds the
// very products the call gives, so the sums do not change.
// Built at first use (common/build_once.h); until then the products are
// computed, the same values.
constexpr uint32_t kXlogTable = 1024;
double g_xlog_table[kXlogTable];
BuildOnce g_xlog_once;

double xlog2x_computed(uint32_t c) { return double(c) * std::log2(double(c)); }

double xlog2x(uint32_t c) {
    if (c >= kXlogTable) return xlog2x_computed(c);
    const bool ready = g_xlog_once.ready([] {
        g_xlog_table[0] = 0;
        for (uint32_t i = 1; i < kXlogTable; ++i) g_xlog_table[i] = xlog2x_computed(i);
    });
    return ready ? g_xlog_table[c] : c ? xlog2x_computed(c) : 0.0;
}

// Entropy in bits per symbol of `count` totalling `total`.
template <class It>
double entropy(It first, It last, double total) {
    if (total <= 0) return 0;
    double sum = 0;
    for (It it = first; it != last; ++it)
        if (*it) sum += xlog2x(*it);
    return std::log2(total) - sum / total;
}

}  // namespace

BlockStats measure_block(const uint8_t *in, uint32_t n, Order1Counts &o1) {
    BlockStats s;
    s.n = n;
    std::array<uint32_t, 256> h{};
    // Byte values by position mod 8, summed into the 4 columns below: in a
    // run each counter is then bumped every 8th byte rather than every 4th,
    // so fewer increments wait on the one before to the same counter.
    std::array<std::array<uint32_t, 256>, 8> col8{};
    uint32_t same = 0;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (uint32_t k = 0; k < 8; ++k) ++col8[k][in[i + k]];
    for (; i < n; ++i) ++col8[i & 7][in[i]];
    std::array<std::array<uint32_t, 256>, 4> col;  // byte values by position mod 4
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 256; ++b) col[c][b] = col8[c][b] + col8[c + 4][b];
    for (uint32_t j = 1; j < n; ++j) same += in[j] == in[j - 1];
    for (int b = 0; b < 256; ++b) {
        h[b] = col[0][b] + col[1][b] + col[2][b] + col[3][b];
        s.symbols += h[b] != 0;
    }
    s.h0 = entropy(h.begin(), h.end(), n);
    s.runs = n > 1 ? double(same) / (n - 1) : 0;
    // Two-byte columns: positions 0+2 and 1+3.
    std::array<uint32_t, 256> c2a, c2b;
    for (int b = 0; b < 256; ++b) {
        c2a[b] = col[0][b] + col[2][b];
        c2b[b] = col[1][b] + col[3][b];
    }
    double t2a = 0, t2b = 0;
    for (int b = 0; b < 256; ++b) t2a += c2a[b], t2b += c2b[b];
    s.stride_h0[0] = (entropy(c2a.begin(), c2a.end(), t2a) * t2a + entropy(c2b.begin(), c2b.end(), t2b) * t2b) / n;
    double sum4 = 0;
    for (int c = 0; c < 4; ++c) {
        double t = 0;
        for (int b = 0; b < 256; ++b) t += col[c][b];
        sum4 += entropy(col[c].begin(), col[c].end(), t) * t;
    }
    s.stride_h0[1] = sum4 / n;

    // Order 1 on a sample of whole slices spread evenly over the block, in
    // the caller's counters (see Order1Counts), which are all zero between
    // calls.  The sum over each row c (total t_c) of t_c * (its entropy) is
    //   sum_c xlog2x(t_c) - sum over (c, b) of xlog2x(count of the pair),
    // so a second pass over the sample adds each distinct pair's term the
    // first time it meets the pair and clears its counter: the cost follows
    // the sample, not the 65536 counters (whose clearing and sums were most
    // of the look at a 32 KiB sample of varied bytes).
    // Two tables, for the pairs ending at even and at odd positions: where a
    // pair repeats (runs), each increment waits on the one before to the
    // same counter, and alternating tables halves that chain.
    if (!o1.ensure()) {
        s.h1 = s.h0;
        return s;
    }
    uint32_t *const even = o1.data(), *const odd = o1.data() + 65536;
    const uint32_t slices = n <= kSample ? 1 : kSample / kSlice;
    const uint32_t slice = n <= kSample ? n : kSlice;
    const uint32_t step = slices > 1 ? (n - slice) / (slices - 1) : 0;
    std::array<uint32_t, 256> context{};
    uint32_t counted = 0;
    for (uint32_t k = 0; k < slices; ++k) {
        const uint8_t *p = in + uint64_t(k) * step;
        uint32_t j = 1;
        for (; j + 1 < slice; j += 2) {
            ++odd[uint32_t(p[j - 1]) << 8 | p[j]];
            ++even[uint32_t(p[j]) << 8 | p[j + 1]];
        }
        if (j < slice) ++odd[uint32_t(p[j - 1]) << 8 | p[j]];
        counted += slice - 1;
    }
    // Every byte of the sample but the last of each slice is a context.
    if (slices == 1) {
        context = h;
        if (n) --context[in[n - 1]];
    } else {
        for (uint32_t k = 0; k < slices; ++k) {
            const uint8_t *p = in + uint64_t(k) * step;
            for (uint32_t j = 0; j + 1 < slice; ++j) ++context[p[j]];
        }
    }
    double pair_sum = 0;
    for (uint32_t k = 0; k < slices; ++k) {
        const uint8_t *p = in + uint64_t(k) * step;
        for (uint32_t j = 1; j < slice; ++j) {
            const uint32_t pair = uint32_t(p[j - 1]) << 8 | p[j];
            const uint32_t c = even[pair] + odd[pair];
            if (!c) continue;
            pair_sum += xlog2x(c);
            ++s.pairs;
            even[pair] = odd[pair] = 0;
        }
    }
    double sum = -pair_sum;
    for (uint32_t t : context) {
        if (!t) continue;
        ++s.contexts;
        sum += xlog2x(t);
    }
    s.sampled = counted;
    s.h1 = counted ? sum / counted : s.h0;
    return s;
}

Spec choose_from_stats(const BlockStats &s) {
    // Tiny blocks: the fastest coder; its stream (or the stored block) is a
    // few bytes either way.
    if (s.n < 64) return {Codec::rans16, 0};
    // An order-1 estimate from a sample with more distinct pairs than a
    // quarter of its length is mostly the sample's own sparseness (h1 of
    // random bytes comes out far below 8): then only h0 is trusted, and
    // order-1 models would spend more learning than they save.
    const bool sparse = double(s.pairs) > s.sampled / 4.0;
    const double h1 = sparse ? s.h0 : s.h1;
    // Nothing to gain (compressed or encrypted data): store.  Repeats well
    // above the 1 in 256 of random bytes are a gain the run-length models
    // find even there (a PNG's filtered rows).
    if (s.h0 > 7.95 && h1 > 7.5 && s.runs < 0.02) return {Codec::stored, 0};
    // Columns of 16- or 32-bit numbers: their bytes are more predictable
    // column by column than in sequence.  The striped 4x16 coder keeps its
    // static tables small where the column statistics are sparse (many
    // distinct pairs for the length), the adaptive one wins elsewhere.
    const double plain = std::min(s.h0, h1);
    if (std::min(s.stride_h0[0], s.stride_h0[1]) < 0.95 * plain) {
        const uint32_t n_col = s.stride_h0[1] < s.stride_h0[0] ? 4 : 2;
        const uint32_t f = uint32_t(FLAG_STRIPE | FLAG_RLE | FLAG_PACK | 0x01) | n_col << 8;
        if (sparse) return {Codec::rans16, f | uint32_t(FLAG_AUTO_WIDE32)};
        return {Codec::range, f};
    }
    // One byte value: packing leaves almost nothing to code, fastest with
    // the 4x16 coder.
    if (s.symbols == 1) return {Codec::rans16, uint32_t(FLAG_PACK | FLAG_AUTO_WIDE32)};
    const uint32_t pack = s.symbols <= 16 ? uint32_t(FLAG_PACK) : 0;
    // Where the previous byte all but decides the next (under one bit, and
    // under half the order-0 entropy: generated markup, indentation) the
    // static order-1 tables of the 4x16 coder hold the skewed rows exactly,
    // while the adaptive models, which halve their counts as they go, keep
    // paying for the rare successors (9 to 13 % on JSON).  Not where most
    // bytes repeat the one before: there the adaptive run-length models win
    // by more (images, core dumps).
    if (!sparse && h1 < 1.0 && h1 < 0.5 * s.h0 && s.runs < 0.8)
        return {Codec::rans16, uint32_t(FLAG_RLE | 0x01 | FLAG_AUTO_WIDE32) | pack};
    // Everything else: the adaptive coder, order 1 when the previous byte
    // predicts (or when nearly every byte repeats the one before: the sample
    // then sees too few of the others to judge), packing for small alphabets,
    // and its run-length models except on short blocks with few repeats,
    // where learning them costs more than they save (3 % on 16 KB of DNA);
    // elsewhere they never lost more than a fraction of a percent on the
    // corpus, and won up to 40 % on data with runs.
    // Order 1 on 4 symbols or fewer is not packed: 4 symbols a byte turn the
    // 16 pairs its models learn into up to 65536, which cost 3 to 9 % against
    // the unpacked order 1 on DNA and 4-level quality scores in blocks of
    // 64 to 256 KB (and 4 % on 1 MB of 4-letter DNA).
    uint32_t f = pack;
    if (!(s.n < 65536 && s.runs < 0.55)) f |= FLAG_RLE;
    if (h1 < 0.99 * s.h0 || s.runs > 0.95) f |= 0x01;
    if ((f & 0x01) && s.symbols <= 4) f &= ~uint32_t(FLAG_PACK);
    return {Codec::range, f};
}

namespace {

constexpr std::array<Spec, kCandidates> make_candidates() {
    std::array<Spec, kCandidates> v{};
    size_t k = 0;
    for (Codec c : {Codec::rans16, Codec::range}) {
        const uint32_t extra = c == Codec::rans16 ? uint32_t(FLAG_AUTO_WIDE32) : 0;
        for (uint32_t order : {0u, 1u})
            for (uint32_t t : {0u, uint32_t(FLAG_PACK), uint32_t(FLAG_RLE), uint32_t(FLAG_RLE | FLAG_PACK)})
                v[k++] = {c, order | t | extra};
        for (uint32_t n_col : {2u, 4u}) v[k++] = {c, uint32_t(FLAG_STRIPE | 0xC1) | n_col << 8 | extra};
    }
    return v;
}

constexpr std::array<Spec, kCandidates> kCandidateList = make_candidates();

}  // namespace

const std::array<Spec, kCandidates> &auto_candidates() { return kCandidateList; }

}  // namespace tessaloom::frame
