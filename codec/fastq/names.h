// The read-name stream of a FASTQ block: the names of a block's records,
// coded together so that what repeats from one record to the next costs
// almost nothing.
//
// Names arrive as one text, name after name with no separator, and the
// length of each; a name may hold any bytes.  The coded stream records
// neither the count nor the total length: the block that holds it knows
// both and passes them to the decoder, which refuses a stream that does
// not give exactly that.  The stream is described byte by byte in
// docs/formats/fastq-names.md.
//
// No state is shared: every call may run concurrently with any other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// Room enough to code `count` names of `text_size` bytes in all: the
// stream never exceeds the names stored as they are, 2 + text_size +
// 5 * count bytes.
size_t names_bound(size_t text_size, size_t count);

// Codes the names into out[0..cap), writing nothing past it.  Returns the
// coded length, or 0 when it does not fit (in less than the bound it may
// still fit).  Memory short for the token columns (a few times the text)
// makes it store the names instead.
size_t encode_names(const uint8_t *text, const uint32_t *lengths, size_t count, uint8_t *out, size_t cap);

// Decodes exactly `count` names of exactly `text_size` bytes in all from
// in[0..n) into text[0..text_size) and lengths[0..count).  False when the
// stream is damaged, cut, or gives other counts; the outputs are then
// unspecified.  Nothing outside in[0..n), text[0..text_size) and
// lengths[0..count) is read or written.  Memory is at most about
// 16 * (text_size + count) + 8 * count bytes besides the codecs' models,
// work a fixed amount per byte of that plus at most 1024 steps a name.
bool decode_names(const uint8_t *in, size_t n, size_t count, size_t text_size, uint8_t *text, uint32_t *lengths);

}  // namespace tessaloom::fastq
