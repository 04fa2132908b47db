// Buffers placed directly against an inaccessible page, so that a read or
// write of even one byte past the end faults at once (also without a
// sanitizer).  Decoder tests put their input in one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harness {

// The system's page size in bytes.
size_t page_size();

class GuardedBuffer {
public:
    // A buffer of n bytes whose last byte is followed by a guard page.
    explicit GuardedBuffer(size_t n);
    // A buffer holding a copy of the given bytes, end against the guard page.
    explicit GuardedBuffer(const std::vector<uint8_t> &bytes);
    GuardedBuffer(const uint8_t *bytes, size_t n);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t *base_ = nullptr;  // start of the mapping
    size_t mapped_ = 0;        // bytes mapped, guard page included
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// A large output buffer whose pages the system provides only when first
// written (nothing is reserved up front), so a test can hand a decoder
// gigabytes of room and then see how much of it was written.
class LazyBuffer {
public:
    explicit LazyBuffer(size_t n);
    ~LazyBuffer();
    LazyBuffer(const LazyBuffer &) = delete;
    LazyBuffer &operator=(const LazyBuffer &) = delete;

    uint8_t *data() { return base_; }
    // Pages written so far (resident); -1 where the system cannot tell.
    long resident_pages() const;
    // Gives every page back, so that the next count starts from none
    // (where the system cannot tell, nothing happens).
    void reset();

private:
    uint8_t *base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace harness
