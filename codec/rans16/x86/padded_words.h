// The padded word source of the vector decoders.
//
// A vector step loads a fixed number of bytes at the word pointer whatever
// the lanes take (AVX2: four 16-byte loads spanning at most 64 bytes; SSE4.1:
// eight 8-byte loads spanning at most 64).  The main loop runs only while
// that many bytes are left in the block.  Past that point, the unread bytes
// are copied to the front of a zero-filled local buffer and the loop goes on
// there, copying again whenever the buffer in turn runs short; so no load
// ever leaves the block or the buffer.  A valid block takes exactly the words
// its encoder wrote, so it never reads the padding; a block that runs out of
// words goes on with zero words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessaloom::x86 {

class PaddedWords {
public:
    static constexpr size_t kSize = 128;

    explicit PaddedWords(const uint8_t *end) : end_(end) {}

    // Moves the bytes left between ptr and the end of the real words to the
    // front of the buffer, zeroes the rest, and returns the new pointer.
    const uint8_t *refill(const uint8_t *ptr) {
        size_t left = ptr < end_ ? size_t(end_ - ptr) : 0;
        if (left > kSize) left = kSize;  // callers refill with < 72 bytes left
        std::memmove(buf_, ptr, left);
        std::memset(buf_ + left, 0, kSize - left);
        end_ = buf_ + left;
        return buf_;
    }

    const uint8_t *limit() const { return buf_ + kSize; }

private:
    alignas(16) uint8_t buf_[kSize];
    const uint8_t *end_;  // end of the real words (in the block or in buf_)
};

}  // namespace tessaloom::x86
