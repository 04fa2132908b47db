// The compressor's reader: cuts its input into blocks, at most a block size
// each, and for FASTQ text at record ends.  A block that ends before its
// size (a record running past the cut) leaves the rest, carried over, to
// start the next block.  Where a block is cut depends on the input's bytes
// alone (fastq_whole_records), never on how reads return them nor on the
// threads that code the blocks, so the output is the same for every -T.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tsl {

class BlockReader {
public:
    explicit BlockReader(std::FILE *in) : in_(in) {}

    // Reads until `want` bytes wait in the buffer or the input ends.  False
    // on a read error.
    bool fill(size_t want);
    // The bytes waiting, and whether the input has ended behind them.
    const uint8_t *data() const { return buf_.data() + start_; }
    size_t size() const { return buf_.size() - start_; }
    bool at_end() const { return end_; }

    // Moves the next block into `raw` (resized to it): at most block_size
    // bytes, cut at the end of the last whole record when `records`.  An
    // empty block means the input has ended.  False on a read error.
    //
    // With `records`, text that does not start with a whole record (not
    // FASTQ, or a record longer than a block) is cut where the first whole
    // record in it starts, so the blocks after it are records again; when
    // none starts in it, the block is taken whole.
    bool next(std::vector<uint8_t> &raw, uint32_t block_size, bool records);

private:
    std::FILE *in_;
    std::vector<uint8_t> buf_;
    size_t start_ = 0;  // first byte of buf_ not yet given out
    bool end_ = false;
};

// Whether a text starts with a whole FASTQ record (at_end: nothing follows).
bool starts_with_fastq(const uint8_t *p, size_t n, bool at_end);

}  // namespace tsl
