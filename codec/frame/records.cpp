#include "frame/records.h"

#include "fastq/block.h"

namespace tessaloom::frame {

size_t fastq_block_cut(const uint8_t *p, size_t n, bool at_end) {
    // Records that fill at least half of the text make a block of their own.
    // Records that stop early, at a line that starts none, would make a
    // small block, and text that mixes records with other lines would be
    // cut into a pair of blocks per record, each paying a record of its own
    // in the frame: such text is one raw block instead, up to where a run
    // of records starts that fills at least half of the text after it.  So
    // every stretch of text the size of a block gives at most three blocks.
    const size_t whole = fastq::fastq_whole_records(p, n, at_end);
    if (whole > 0 && whole >= n / 2) return whole;
    // A record starts a line with '@'.  A run of records tried here and
    // found too short is stepped over whole: a later record of the same run
    // would end at the same place, so the scan stays linear.
    for (size_t i = whole > 0 ? whole : 1; i < n; ++i) {
        if (p[i - 1] != '\n' || p[i] != '@') continue;
        const size_t w = fastq::fastq_whole_records(p + i, n - i, at_end);
        if (w > 0 && w >= (n - i) / 2) return i;
        if (w > 1) i += w - 1;
    }
    return n;
}

bool starts_with_fastq(const uint8_t *p, size_t n, bool at_end) {
    return fastq::fastq_whole_records(p, n, at_end) > 0;
}

}  // namespace tessaloom::frame
