// A byte buffer in malloc'd memory that grows on demand, for code that must
// not need the C++ run-time (no std::vector, no operator new).
//
// A failed growth leaves the buffer as it was and sets a sticky flag, so a
// caller deep in a search (levels.cpp tries many encodings into one
// scratch buffer) can carry on and ask once at the end whether any step ran
// out of memory.  An all-zero ByteBuffer is a valid empty one, so arrays of
// them may come from calloc; such arrays call release() themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tessaloom {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { release(); }
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;

    uint8_t *data() { return p_; }
    const uint8_t *data() const { return p_; }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    bool failed() const { return failed_; }
    void clear_failure() { failed_ = false; }
    void clear() { size_ = 0; }

    // Room for at least n bytes, the contents kept.  False (and the flag
    // set) when memory is short.
    bool reserve(size_t n) {
        if (n <= cap_) return true;
        void *q = std::realloc(p_, n);
        if (!q) {
            failed_ = true;
            return false;
        }
        p_ = static_cast<uint8_t *>(q);
        cap_ = n;
        return true;
    }
    bool resize(size_t n) {
        if (!reserve(n)) return false;
        size_ = n;
        return true;
    }
    bool assign(const uint8_t *src, size_t n) {
        if (!resize(n)) return false;
        if (n) std::memcpy(p_, src, n);
        return true;
    }
    // Gives the memory back; the buffer is then empty.
    void release() {
        std::free(p_);
        p_ = nullptr;
        cap_ = size_ = 0;
    }

private:
    uint8_t *p_ = nullptr;
    size_t cap_ = 0, size_ = 0;
    bool failed_ = false;
};

}  // namespace tessaloom
