// Candidates: order 1 with packing of small alphabets, through the adaptive
// arithmetic coder (which wins on almost every quality stream) and, from
// level 7 on, through the 4x16 rANS coder and both coders at order 0 as
// well.  Short streams are also tried stored, so the result never exceeds
// the input by more than the method byte.  side_encode_fast() codes with
// the 4x16 rANS coder at order 1 alone, with packing and run lengths where
// they pay (stored when that is not smaller).
#include "fastq/block_side.h"

#include <tessaloom/flags.h>
#include <tessaloom/range.h>
#include <tessaloom/rans16.h>

#include <cstring>

#include "common/alloc.h"
#include "fastq/block_format.h"

namespace tessaloom::fastq {

namespace {

constexpr int kSideTryAllLevel = 7;

struct Candidate {
    uint8_t method;
    int flags;
    int min_level;
};
constexpr Candidate kCandidates[] = {
    {SIDE_RANGE, 1 | FLAG_PACK, 1},
    {SIDE_RANS16, 1 | FLAG_PACK, kSideTryAllLevel},
    {SIDE_RANGE, FLAG_PACK, kSideTryAllLevel},
    {SIDE_RANS16, FLAG_PACK, kSideTryAllLevel},
};
// The fast path: static tables, so the decoder is a table walk; the coder
// keeps its run-length models only where they save (binned qualities, by
// 0.5 to 1.7 %).
constexpr Candidate kFast = {SIDE_RANS16, 1 | FLAG_RLE | FLAG_PACK, 1};

uint64_t codec_bound(uint8_t method, size_t n, int flags) {
    if (method == SIDE_RANS16) return rans16_compress_bound(uint32_t(n), flags);
    const int64_t b = range_compress_bound(uint32_t(n), flags);
    return b > 0 ? uint64_t(b) : 0;
}

// Codes with one candidate into out[0..cap); 0 when it fails.
size_t try_candidate(const Candidate &c, const uint8_t *in, size_t n, uint8_t *out, size_t cap) {
    if (cap > FASTQ_MAX_SIZE) cap = FASTQ_MAX_SIZE;
    uint32_t size = uint32_t(cap);
    const uint8_t *got = c.method == SIDE_RANS16 ? rans16_compress_into(in, uint32_t(n), out, &size, c.flags)
                                                 : range_compress_into(in, uint32_t(n), out, &size, c.flags);
    return got ? size : 0;
}

}  // namespace

size_t side_bound(size_t n) {
    uint64_t most = codec_bound(kFast.method, n, kFast.flags);
    if (most < n) most = n;
    for (const Candidate &c : kCandidates) {
        const uint64_t b = codec_bound(c.method, n, c.flags);
        if (b > most) most = b;
    }
    return size_t(most + 1);
}

size_t side_encode(const uint8_t *in, size_t n, int level, uint8_t *out, size_t cap) {
    if (n > FASTQ_MAX_SIZE || cap < 1) return 0;
    // The smallest so far sits at out + 1; a later candidate is coded into
    // a scratch buffer and copied over only when smaller.
    size_t best = 0;
    if (n + 1 <= cap) {
        out[0] = SIDE_STORED;
        if (n) std::memcpy(out + 1, in, n);
        best = n + 1;
    }
    if (n == 0) return best;
    uint64_t scratch_size = 0;
    for (const Candidate &c : kCandidates)
        if (level >= c.min_level) {
            const uint64_t b = codec_bound(c.method, n, c.flags);
            if (b > scratch_size) scratch_size = b;
        }
    uint8_t *scratch = static_cast<uint8_t *>(alloc_bytes(scratch_size));
    if (!scratch) return best;
    for (const Candidate &c : kCandidates) {
        if (level < c.min_level) continue;
        const size_t size = try_candidate(c, in, n, scratch, size_t(scratch_size));
        if (size == 0 || size + 1 > cap || (best && size + 1 >= best)) continue;
        out[0] = c.method;
        std::memcpy(out + 1, scratch, size);
        best = size + 1;
    }
    std::free(scratch);
    return best;
}

size_t side_encode_fast(const uint8_t *in, size_t n, uint8_t *out, size_t cap) {
    if (n > FASTQ_MAX_SIZE || cap < 1) return 0;
    if (n > 0 && cap > 1) {
        const size_t size = try_candidate(kFast, in, n, out + 1, cap - 1);
        if (size && size < n) {
            out[0] = kFast.method;
            return size + 1;
        }
    }
    if (n + 1 > cap) return 0;
    out[0] = SIDE_STORED;
    if (n) std::memcpy(out + 1, in, n);
    return n + 1;
}

bool side_decode(const uint8_t *in, size_t n, uint8_t *out, size_t size) {
    if (n < 1 || size > FASTQ_MAX_SIZE || n - 1 > FASTQ_MAX_SIZE) return false;
    const uint8_t *body = in + 1;
    const size_t len = n - 1;
    switch (in[0]) {
    case SIDE_STORED:
        if (len != size) return false;
        if (size) std::memcpy(out, body, size);
        return true;
    case SIDE_RANS16:
    case SIDE_RANGE: {
        // The codecs refuse an empty output buffer; nothing is coded for an
        // empty stream, so such a stream is stored.
        if (size == 0) return false;
        uint32_t got = uint32_t(size);
        const uint8_t *ok = in[0] == SIDE_RANS16 ? rans16_uncompress_into(body, uint32_t(len), out, &got)
                                                 : range_uncompress_into(body, uint32_t(len), out, &got);
        return ok && got == size;
    }
    default: return false;
    }
}

}  // namespace tessaloom::fastq
