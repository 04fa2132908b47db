// The read-name stream of a FASTQ block: the names of a block's records,
// coded together so that what repeats from one record to the next costs
// almost nothing.
//
// Names arrive as one text, name after name with no separator, and the
// length of each.  The coded stream records neither the count nor the
// total length: the block that holds it knows both and passes them to the
// decoder, which refuses a stream that does not give exactly that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// Room enough to code `count` names of `text_size` bytes in all.
size_t names_bound(size_t text_size, size_t count);

// Codes the names into out[0..cap).  Returns the coded length, or 0 when
// it does not fit or memory is short.
size_t encode_names(const uint8_t *text, const uint32_t *lengths, size_t count, uint8_t *out, size_t cap);

// Decodes exactly `count` names of exactly `text_size` bytes in all from
// in[0..n) into text[0..text_size) and lengths[0..count).  False when the
// stream is damaged, cut, or gives other counts; the outputs are then
// unspecified.  Work and memory are bounded by count, text_size and n.
bool decode_names(const uint8_t *in, size_t n, size_t count, size_t text_size, uint8_t *text, uint32_t *lengths);

}  // namespace tessaloom::fastq
