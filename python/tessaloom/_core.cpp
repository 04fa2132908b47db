// Python binding of the C entry points (module tessaloom._core; the
// package's rans16, range and rans8 modules re-export these calls).
//
// Inputs are any C-contiguous buffer of unsigned bytes (bytes, bytearray,
// memoryview, array.array('B'), numpy uint8), held through the buffer
// protocol for the whole call, so nothing is copied and the exporter cannot
// resize it meanwhile.  Every codec call runs with the GIL released.
//
// Outputs: the encoders write straight into a bytes object of the codec's
// bound, shortened in place afterwards.  Decoders given size= decode
// straight into a bytes object of that size; without it they decode into the
// buffer the C call allocates once it has parsed the stream's header and
// tables (the stored length is trusted only then), which is copied into the
// result.  Failures raise tessaloom.Error (a ValueError); allocation
// failures MemoryError.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "tessaloom/tessaloom.h"

namespace py = pybind11;

namespace {

PyObject *g_error = nullptr;  // tessaloom.Error

[[noreturn]] void fail(const std::string &what) {
    PyErr_SetString(g_error, what.c_str());
    throw py::error_already_set();
}

// A read-only view of a caller's buffer, released on scope exit.
class Input {
public:
    explicit Input(py::handle obj) {
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
            PyErr_Clear();
            throw py::type_error(std::string("expected a C-contiguous buffer of bytes, got ") +
                                 Py_TYPE(obj.ptr())->tp_name);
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
    uint32_t size(const char *codec) const {
        if (uint64_t(view_.len) > std::numeric_limits<uint32_t>::max())
            fail(std::string(codec) + ": input longer than 4294967295 bytes");
        return uint32_t(view_.len);
    }
    size_t length() const { return size_t(view_.len); }

private:
    static bool unsigned_bytes(const char *f) {
        if (!f) return true;  // no format given: plain bytes
        if (*f == '@' || *f == '=' || *f == '<' || *f == '>' || *f == '!') f++;
        return std::strcmp(f, "B") == 0 || std::strcmp(f, "c") == 0;
    }
    Py_buffer view_{};
};

// An uninitialised bytes object of n bytes; MemoryError when it cannot be had.
py::bytes new_bytes(size_t n) {
    PyObject *b = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(n));
    if (!b) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b);
}

uint8_t *bytes_data(py::bytes &b) { return reinterpret_cast<uint8_t *>(PyBytes_AS_STRING(b.ptr())); }

// Shortens b to n bytes in place (n never exceeds its length).
py::bytes shrink(py::bytes b, uint32_t n) {
    PyObject *p = b.release().ptr();
    if (_PyBytes_Resize(&p, Py_ssize_t(n)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(p);
}

// Copies a buffer the C library allocated into bytes and releases it.
py::bytes adopt(uint8_t *p, uint32_t n) {
    PyObject *b = PyBytes_FromStringAndSize(reinterpret_cast<const char *>(p), Py_ssize_t(n));
    std::free(p);
    if (!b) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b);
}

uint32_t checked_size(long long size) {
    if (size < 0 || uint64_t(size) > std::numeric_limits<uint32_t>::max())
        throw py::value_error("size must be between 0 and 4294967295");
    return uint32_t(size);
}

using CompressInto = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *, int);
using UncompressInto = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);

// The two containers (4x16 and arithmetic) share their calling convention.
struct Container {
    const char *name;
    uint64_t (*bound)(uint32_t, int);
    CompressInto compress_into;
    int64_t (*decoded_size)(const uint8_t *, uint32_t);
    UncompressInto uncompress_into;
};

uint64_t rans16_bound64(uint32_t n, int flags) { return rans16_compress_bound(n, flags); }
uint64_t range_bound64(uint32_t n, int flags) {
    int64_t b = range_compress_bound(n, flags);
    return b > 0 ? uint64_t(b) : 0;
}

const Container kRans16{"rans16", rans16_bound64, rans16_compress_into, rans16_decoded_size,
                        rans16_uncompress_into};
const Container kRange{"range", range_bound64, range_compress_into, range_decoded_size,
                       range_uncompress_into};

std::string hex(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(v));
    return buf;
}

py::bytes compress(const Container &c, py::handle data, int flags) {
    Input in(data);
    const uint32_t n = in.size(c.name);
    const uint64_t bound = c.bound(n, flags);
    // A bound of 0 (or one past 32 bits) means the input is too large for
    // the stream's 32-bit fields under these flags.
    if (bound == 0 || bound > std::numeric_limits<uint32_t>::max())
        fail(std::string(c.name) + ": input too large for flags " + hex(flags));
    py::bytes out = new_bytes(bound);
    uint32_t size = uint32_t(bound);
    uint8_t *r;
    {
        py::gil_scoped_release nogil;
        r = c.compress_into(in.data(), n, bytes_data(out), &size, flags);
    }
    if (!r) fail(std::string(c.name) + ": flags " + hex(flags) + " refused (or out of memory)");
    return shrink(std::move(out), size);
}

// The largest output a call accepts: max_output_size= when given (sizes
// past 32 bits accept every stream), else no limit.
uint64_t output_limit(py::object max_output) {
    if (max_output.is_none()) return std::numeric_limits<uint64_t>::max();
    const long long m = max_output.cast<long long>();
    if (m < 0) throw py::value_error("max_output_size must not be negative");
    return uint64_t(m);
}

// A stream that stores its length is decoded straight into a bytes object
// of that length, once its header shows the length within both limits
// (size= and max_output_size=); a NOSIZE stream into one of size= bytes.
py::bytes uncompress(const Container &c, py::handle data, py::object size, py::object max_output) {
    Input in(data);
    const uint32_t n = in.size(c.name);
    if (n == 0) fail(std::string(c.name) + ": empty stream");
    const uint64_t limit = output_limit(max_output);
    const std::optional<uint32_t> given =
        size.is_none() ? std::nullopt : std::optional<uint32_t>(checked_size(size.cast<long long>()));
    const uint8_t flags = in.data()[0];
    uint32_t cap;
    if ((flags & FLAG_NOSIZE) && !(flags & FLAG_STRIPE)) {
        if (!given) fail(std::string(c.name) + ": the stream stores no length; pass size=");
        cap = *given;
    } else {
        const int64_t stored = c.decoded_size(in.data(), n);
        if (stored < 0) fail(std::string(c.name) + ": truncated or corrupt stream");
        if (given && uint64_t(stored) > *given)
            fail(std::string(c.name) + ": decoded length " + std::to_string(stored) +
                 " other than size=" + std::to_string(*given));
        cap = uint32_t(stored);
    }
    if (cap > limit)
        fail(std::string(c.name) + ": decoded length " + std::to_string(cap) +
             " exceeds max_output_size=" + std::to_string(limit));
    py::bytes out = new_bytes(cap);
    uint32_t len = cap;
    uint8_t *r;
    {
        py::gil_scoped_release nogil;
        r = c.uncompress_into(in.data(), n, bytes_data(out), &len);
    }
    if (!r) fail(std::string(c.name) + ": truncated or corrupt stream (or out of memory)");
    return shrink(std::move(out), len);
}

py::bytes rans8_compress_py(py::handle data, int order) {
    Input in(data);
    const uint32_t n = in.size("rans8");
    uint32_t len = 0;
    uint8_t *r;
    {
        py::gil_scoped_release nogil;
        r = rans8_compress(in.data(), n, &len, order);
    }
    if (!r) fail("rans8: input refused (order 1 needs at least 4 bytes) or out of memory");
    return adopt(r, len);
}

// The 4x8 codec has no form writing into a caller's buffer: its result is
// copied once into the bytes object.
py::bytes rans8_uncompress_py(py::handle data, py::object max_output) {
    Input in(data);
    const uint32_t n = in.size("rans8");
    const uint64_t limit = output_limit(max_output);
    const int64_t stored = rans8_decoded_size(in.data(), n);
    if (stored >= 0 && uint64_t(stored) > limit)
        fail("rans8: decoded length " + std::to_string(stored) + " exceeds max_output_size=" +
             std::to_string(limit));
    uint32_t len = 0;
    uint8_t *r;
    {
        py::gil_scoped_release nogil;
        r = rans8_uncompress(in.data(), n, &len);
    }
    if (!r) fail("rans8: truncated or corrupt stream (or out of memory)");
    return adopt(r, len);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Tessaloom codecs (C library binding); use the tessaloom package's modules.";
    g_error = PyErr_NewExceptionWithDoc(
        "tessaloom.Error",
        "A stream that cannot be decoded, or an input or flags the codec refuses.", PyExc_ValueError,
        nullptr);
    if (!g_error) throw py::error_already_set();
    m.attr("Error") = py::handle(g_error);

    m.def("version", [] { return std::string(codec_version()); });

    m.def("rans16_compress", [](py::handle d, int f) { return compress(kRans16, d, f); },
          py::arg("data"), py::arg("flags") = 0);
    m.def("rans16_uncompress",
          [](py::handle d, py::object s, py::object m) { return uncompress(kRans16, d, s, m); },
          py::arg("data"), py::arg("size") = py::none(), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("rans16_compress_bound", [](long long n, int f) { return rans16_compress_bound(checked_size(n), f); },
          py::arg("size"), py::arg("flags") = 0);
    m.def("rans16_set_cpu", [](int mask) { rans16_set_cpu(mask); }, py::arg("mask"));

    m.def("range_compress", [](py::handle d, int f) { return compress(kRange, d, f); },
          py::arg("data"), py::arg("flags") = 0);
    m.def("range_uncompress",
          [](py::handle d, py::object s, py::object m) { return uncompress(kRange, d, s, m); },
          py::arg("data"), py::arg("size") = py::none(), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("range_compress_bound", [](long long n, int f) { return range_compress_bound(checked_size(n), f); },
          py::arg("size"), py::arg("flags") = 0);

    m.def("rans8_compress", rans8_compress_py, py::arg("data"), py::arg("order") = 0);
    m.def("rans8_uncompress", rans8_uncompress_py, py::arg("data"), py::kw_only(),
          py::arg("max_output_size") = py::none());

    m.attr("ORDER1") = 1;
    m.attr("WIDE32") = int(FLAG_WIDE32);
    m.attr("STRIPE") = int(FLAG_STRIPE);
    m.attr("NOSIZE") = int(FLAG_NOSIZE);
    m.attr("CAT") = int(FLAG_CAT);
    m.attr("RLE") = int(FLAG_RLE);
    m.attr("PACK") = int(FLAG_PACK);
    m.attr("STRIPE_O1_ONLY") = int(FLAG_STRIPE_O1_ONLY);
    m.attr("AUTO_WIDE32") = int(FLAG_AUTO_WIDE32);
    m.attr("CPU_ENC_AVX2") = int(CPU_ENC_AVX2);
    m.attr("CPU_DEC_SSE4") = int(CPU_DEC_SSE4);
    m.attr("CPU_DEC_AVX2") = int(CPU_DEC_AVX2);
}
