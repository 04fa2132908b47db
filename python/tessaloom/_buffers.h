// What every part of the binding shares: tessaloom.Error, the view of a
// caller's buffer held across a call that releases the GIL, and bytes
// objects written in place.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaloom_py {

namespace py = pybind11;

inline PyObject *g_error = nullptr;  // tessaloom.Error, set once by the module

[[noreturn]] inline void fail(const std::string &what) {
    PyErr_SetString(g_error, what.c_str());
    throw py::error_already_set();
}

// A view of a caller's buffer (read-only, or writable for an output),
// released on scope exit.  While it is held the exporter cannot resize or
// free the memory, so the codec may use it with the GIL released.
class Input {
public:
    explicit Input(py::handle obj, bool writable = false) {
        const int want = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
        if (PyObject_GetBuffer(obj.ptr(), &view_, want) != 0) {
            PyErr_Clear();
            if (writable && read_only(obj))
                throw py::type_error(std::string("out must be writable; ") + Py_TYPE(obj.ptr())->tp_name +
                                     " is read-only");
            throw py::type_error(std::string("expected a C-contiguous ") + (writable ? "writable " : "") +
                                 "buffer of bytes, got " + Py_TYPE(obj.ptr())->tp_name);
        }
        if (view_.itemsize != 1 || !unsigned_bytes(view_.format)) {
            std::string fmt = view_.format ? view_.format : "?";
            PyBuffer_Release(&view_);
            throw py::type_error("expected a buffer of unsigned bytes (format 'B'), got format '" +
                                 fmt + "'");
        }
    }
    ~Input() { PyBuffer_Release(&view_); }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    uint8_t *writable_data() const { return static_cast<uint8_t *>(view_.buf); }
    uint32_t size(const char *codec) const {
        if (uint64_t(view_.len) > std::numeric_limits<uint32_t>::max())
            fail(std::string(codec) + ": input longer than 4294967295 bytes");
        return uint32_t(view_.len);
    }
    size_t length() const { return size_t(view_.len); }
    bool overlaps(const Input &o) const {
        const uint8_t *a = data(), *b = o.data();
        return a < b + o.length() && b < a + length();
    }

private:
    static bool unsigned_bytes(const char *f) {
        if (!f) return true;  // no format given: plain bytes
        if (*f == '@' || *f == '=' || *f == '<' || *f == '>' || *f == '!') f++;
        return std::strcmp(f, "B") == 0 || std::strcmp(f, "c") == 0;
    }
    static bool read_only(py::handle obj) {
        Py_buffer v;
        if (PyObject_GetBuffer(obj.ptr(), &v, PyBUF_SIMPLE) != 0) {
            PyErr_Clear();
            return false;
        }
        const bool ro = v.readonly;
        PyBuffer_Release(&v);
        return ro;
    }
    Py_buffer view_{};
};

// Asks the kernel to back a large, not yet touched buffer with huge pages
// where it offers them on request (Linux's transparent huge pages in
// "madvise" mode): the first write to each 2 MiB then costs one fault
// instead of 512.  For a result of hundreds of megabytes those faults cost
// a third as much as decoding it.  Only the whole 2 MiB pages inside the
// buffer are advised; the advice changes no content.
inline void advise_huge_pages(void *p, size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    if (n < 2 * kHuge) return;
    const uintptr_t lo = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
    if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

// An uninitialised bytes object of n bytes; MemoryError when it cannot be had.
inline py::bytes new_bytes(size_t n) {
    PyObject *b = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(n));
    if (!b) throw py::error_already_set();
    advise_huge_pages(PyBytes_AS_STRING(b), n);
    return py::reinterpret_steal<py::bytes>(b);
}

inline uint8_t *bytes_data(py::bytes &b) { return reinterpret_cast<uint8_t *>(PyBytes_AS_STRING(b.ptr())); }

// Shortens b to n bytes in place (n never exceeds its length).
inline py::bytes shrink(py::bytes b, size_t n) {
    PyObject *p = b.release().ptr();
    if (_PyBytes_Resize(&p, Py_ssize_t(n)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(p);
}

}  // namespace tessaloom_py
