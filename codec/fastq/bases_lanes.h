// The fast model in lanes: the reads cut into FAST_LANE_COUNT runs of
// consecutive reads, each coded by a range coder of its own, all over one
// shared table.
//
// One coder alone waits on memory: every base reads a slot at a random
// place of a table of up to 64 MiB, the slot two bases on is the furthest
// one whose place is known, and the next base cannot start before this one
// is decoded.  Lanes are independent chains of that work, so the processor
// overlaps their misses: the lanes' slots are fetched at once, and eight of
// them fill a 256-bit register with 32-bit states (lanes_vector.h).  They share
// the table, so each learns from what all have seen, as one coder would;
// the table only sees the bases in another order.
//
// The order is fixed, so that encoder and decoder update the table alike:
// the coders take turns a round at a time.  In a round each lane that has
// bases left codes one, lane 0 first; then each lane whose read ended in
// that round learns the read's reverse complement (when the shape asks for
// it), lane 0 first.  Reads without coded bases (empty, or exceptions only)
// are passed over: they would learn nothing.
//
// Lane j starts at the first read before which at least j * nsym / L coded
// bases lie (L = FAST_LANE_COUNT, the quotient rounded down): the cut
// depends only on the reads' coded-base counts, which both sides know.
// Each lane's history starts empty, as the single coder's does.
//
// Body of such a stream (after the shape): varints giving the byte counts
// of lanes 0 .. L-2, then the L coders' bytes one after the other, lane
// L-1 taking the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fastq/bases_fast.h"

namespace tessaloom::fastq {

inline constexpr uint32_t FAST_LANE_COUNT = 8;
// The encoder uses lanes from this many coded bases on: below, a table of
// at most some 512 KiB stays in the caches and one coder is as fast.
inline constexpr uint64_t FAST_LANES_MIN = uint64_t(1) << 16;

// Where the lanes start: first[j] is lane j's first read and at[j] the
// index of its first coded base; first[L] = count, at[L] = nsym.  coded[r]
// is the number of coded bases of read r, summing to nsym.
struct FastLaneCut {
    size_t first[FAST_LANE_COUNT + 1];
    uint64_t at[FAST_LANE_COUNT + 1];
};
FastLaneCut fast_lane_cut(const uint32_t *coded, size_t count, uint64_t nsym);

// The coded bases of the reads (exceptions left out) as codes 0..3, and
// each read's number of them.
void fast_codes_of_reads(const uint8_t *bases, const uint32_t *lengths, size_t count, uint8_t *codes,
                         uint32_t *coded);

struct RunReader;
// Each read's number of coded bases, from the exception runs (a reader
// started on a list that runs_check accepted, moved on here) and the
// lengths; false unless they sum to nsym.
bool fast_coded_per_read(RunReader *exceptions, const uint32_t *lengths, size_t count, uint64_t nsym,
                         uint32_t *coded);

// Codes `codes` (nsym values 0..3, the reads' coded bases in order) with
// the per-read counts `coded` into out[0..cap): the lane byte counts and
// the coders' bytes.  0 when they do not fit or memory is short.
size_t fast_lanes_encode(const uint8_t *codes, const uint32_t *coded, size_t count, uint64_t nsym,
                         const FastShape &shape, uint8_t *out, size_t cap);

// Decodes nsym codes into codes[0..nsym) from in[0..n), the body after
// the shape; false when the stream is damaged, cut or has bytes left over.
bool fast_lanes_decode(const uint8_t *in, size_t n, const uint32_t *coded, size_t count, uint64_t nsym,
                       const FastShape &shape, uint8_t *codes);

}  // namespace tessaloom::fastq
