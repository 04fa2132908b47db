// Where the compressor cuts FASTQ text into blocks: at record ends, so that
// every block is whole records the FASTQ transform takes.  The cut depends
// on the bytes alone (fastq_whole_records), so blocks, and the frame, are
// the same for every thread count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::frame {

// The length of the next block of p[0..n) (n at most the block size): the
// end of its last whole record (with `at_end`, no byte follows p[n - 1], so
// a last record without its final line end counts) when its whole records
// fill at least half of it.  Other text (not FASTQ, a record longer than n,
// records mixed with lines that start none) is cut where a run of whole
// records starts that fills at least half of the text after it, so that
// the text after it is cut as records again; when none starts in it, all n
// bytes.  0 only for n = 0.
size_t fastq_block_cut(const uint8_t *p, size_t n, bool at_end);

// Whether text starts with a whole FASTQ record.
bool starts_with_fastq(const uint8_t *p, size_t n, bool at_end);

}  // namespace tessaloom::frame
