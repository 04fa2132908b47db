#include "harness/guarded.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace harness {

size_t page_size() {
#ifdef _WIN32
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize;
#else
    return size_t(sysconf(_SC_PAGESIZE));
#endif
}

GuardedBuffer::GuardedBuffer(size_t n) : size_(n) {
    const size_t page = page_size();
    const size_t body = (n + page - 1) / page * page;
    mapped_ = body + page;
#ifdef _WIN32
    base_ = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) std::abort();
    DWORD old;
    if (!VirtualProtect(base_ + body, page, PAGE_NOACCESS, &old)) std::abort();
#else
    void *m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base_ = static_cast<uint8_t *>(m);
    if (mprotect(base_ + body, page, PROT_NONE) != 0) std::abort();
#endif
    data_ = base_ + body - n;
}

GuardedBuffer::GuardedBuffer(const uint8_t *bytes, size_t n) : GuardedBuffer(n) {
    if (n) std::memcpy(data_, bytes, n);
}

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t> &bytes)
    : GuardedBuffer(bytes.data(), bytes.size()) {}

GuardedBuffer::~GuardedBuffer() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, mapped_);
#endif
}

LazyBuffer::LazyBuffer(size_t n) : size_(n ? n : 1) {
#ifdef _WIN32
    base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) std::abort();
#else
    void *m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base_ = static_cast<uint8_t *>(m);
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
    // One written byte then faults in one page, not a huge page: the count
    // of resident pages measures what was written.
    madvise(m, size_, MADV_NOHUGEPAGE);
#endif
#endif
}

void LazyBuffer::reset() {
#if defined(__linux__)
    madvise(base_, size_, MADV_DONTNEED);
#endif
}

LazyBuffer::~LazyBuffer() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, size_);
#endif
}

long LazyBuffer::resident_pages() const {
#if defined(__linux__)
    const size_t page = page_size(), pages = (size_ + page - 1) / page;
    std::vector<unsigned char> in_core(pages);
    if (mincore(base_, size_, in_core.data()) != 0) return -1;
    long n = 0;
    for (unsigned char c : in_core) n += c & 1;
    return n;
#else
    return -1;
#endif
}

}  // namespace harness
