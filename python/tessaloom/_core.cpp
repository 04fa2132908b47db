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
// result.  The *_uncompress_into calls decode into a caller's writable
// buffer instead and return the length.  Failures raise tessaloom.Error (a
// ValueError); allocation failures MemoryError.  Flags, orders and sizes are
// read by _args.h before any buffer is touched.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "_args.h"
#include "_buffers.h"
#include "common/bytes.h"
#include "tessaloom/tessaloom.h"

namespace py = pybind11;

namespace tessaloom_py {
void define_frame(py::module_ &m);  // _frame.cpp
}

namespace {

using tessaloom_py::flags_arg;
using tessaloom_py::int_arg;
using tessaloom_py::size_arg;
using tessaloom_py::bytes_data;
using tessaloom_py::fail;
using tessaloom_py::g_error;
using tessaloom_py::Input;
using tessaloom_py::new_bytes;
using tessaloom_py::shrink;

// Copies a buffer the C library allocated into bytes (the copy with the
// GIL released) and releases it.
py::bytes adopt(uint8_t *p, uint32_t n) {
    PyObject *b = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(n));
    if (b) {
        py::gil_scoped_release nogil;
        if (n) std::memcpy(PyBytes_AS_STRING(b), p, n);
    }
    std::free(p);
    if (!b) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b);
}

using CompressInto = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *, int);
using UncompressInto = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);

// The two containers (4x16 and arithmetic) share their calling convention.
struct Container {
    const char *name;
    long long flag_bits;  // bits a flags word may have (tessaloom/flags.h)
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

const Container kRans16{"rans16", RANS16_FLAG_BITS, rans16_bound64, rans16_compress_into,
                        rans16_decoded_size, rans16_uncompress_into};
const Container kRange{"range", RANGE_FLAG_BITS, range_bound64, range_compress_into, range_decoded_size,
                       range_uncompress_into};

std::string hex(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(v));
    return buf;
}

py::bytes compress(const Container &c, py::handle data, py::handle flags_obj) {
    const int flags = flags_arg(flags_obj, c.name, c.flag_bits, g_error);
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
uint64_t output_limit(py::object max_output, const char *codec) {
    if (max_output.is_none()) return std::numeric_limits<uint64_t>::max();
    const long long m = int_arg(max_output, codec, "max_output_size");
    if (m < 0) throw py::value_error(std::string(codec) + ": max_output_size must not be negative");
    return uint64_t(m);
}

// A stream that stores its length is decoded straight into a bytes object
// of that length, once its header shows the length within both limits
// (size= and max_output_size=); a NOSIZE stream into one of size= bytes.
py::bytes uncompress(const Container &c, py::handle data, py::object size, py::object max_output) {
    Input in(data);
    const uint32_t n = in.size(c.name);
    if (n == 0) fail(std::string(c.name) + ": empty stream");
    const uint64_t limit = output_limit(max_output, c.name);
    const std::optional<uint32_t> given =
        size.is_none() ? std::nullopt : std::optional<uint32_t>(size_arg(size, c.name, "size"));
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

py::bytes rans8_compress_py(py::handle data, py::handle order_obj) {
    const long long order = tessaloom_py::int_arg(order_obj, "rans8", "order");
    if (order != 0 && order != 1) throw py::value_error("rans8: order must be 0 or 1");
    Input in(data);
    const uint32_t n = in.size("rans8");
    uint32_t len = 0;
    uint8_t *r;
    {
        py::gil_scoped_release nogil;
        r = rans8_compress(in.data(), n, &len, int(order));
    }
    if (!r) fail("rans8: input refused (order 1 needs at least 4 bytes) or out of memory");
    return adopt(r, len);
}

// The 4x8 codec has no form writing into a caller's buffer: its result is
// copied once into the bytes object.
py::bytes rans8_uncompress_py(py::handle data, py::object max_output) {
    Input in(data);
    const uint32_t n = in.size("rans8");
    const uint64_t limit = output_limit(max_output, "rans8");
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

// ---------------------------------------------------------------- uncompress_into
//
// Decoding into the caller's writable buffer `out` (bytearray, writable
// memoryview, numpy uint8 array): returns the bytes written.  Both buffers
// are held for the whole call and the GIL is released while the codec runs.
// A stored length above len(out) is refused before anything is decoded;
// a stream without one (FLAG_NOSIZE) must fill `out` exactly, as size=.

// What a capacity too small for a known length says.
[[noreturn]] void too_small(const char *codec, size_t cap, uint64_t need) {
    fail(std::string(codec) + ": out holds " + std::to_string(cap) + " bytes, the stream decodes to " +
         std::to_string(need));
}

// Both buffers, checked: out writable and apart from data.
struct IntoBuffers {
    Input in, out;
    IntoBuffers(py::handle data, py::handle out_obj) : in(data), out(out_obj, true) {
        if (in.overlaps(out)) throw py::value_error("out must not overlap data");
    }
};

size_t uncompress_into(const Container &c, py::handle data, py::handle out_obj) {
    IntoBuffers b(data, out_obj);
    const uint32_t n = b.in.size(c.name);
    if (n == 0) fail(std::string(c.name) + ": empty stream");
    const uint32_t cap = uint32_t(std::min<size_t>(b.out.length(), std::numeric_limits<uint32_t>::max()));
    const int64_t stored = c.decoded_size(b.in.data(), n);  // -1: none stored, or unreadable
    if (stored > int64_t(cap)) too_small(c.name, b.out.length(), uint64_t(stored));
    uint32_t len = cap;
    uint8_t *r;
    {
        py::gil_scoped_release nogil;
        r = c.uncompress_into(b.in.data(), n, b.out.writable_data(), &len);
    }
    if (!r) {
        const bool nosize = (b.in.data()[0] & FLAG_NOSIZE) && !(b.in.data()[0] & FLAG_STRIPE);
        fail(std::string(c.name) + ": truncated or corrupt stream" +
             (nosize ? ", or decoded length other than len(out) (the stream stores none)" : ""));
    }
    return len;
}

// The 4x8 codec has no decoder into a caller's buffer: it decodes into its
// own and is copied, with the GIL released for both.  Its raw length is a
// little-endian u32 at offset 5 (rans8.h), checked against out first.
size_t rans8_uncompress_into_py(py::handle data, py::handle out_obj) {
    IntoBuffers b(data, out_obj);
    const uint32_t n = b.in.size("rans8");
    const uint8_t *p = b.in.data();
    if (n >= 9) {
        const uint32_t raw = tessaloom::load_le32(p + 5);
        if (raw > b.out.length()) too_small("rans8", b.out.length(), raw);
    }
    uint32_t len = 0;
    bool fits = false;
    {
        py::gil_scoped_release nogil;
        uint8_t *r = rans8_uncompress(p, n, &len);
        // The decoded length is the raw length just compared; checked again
        // all the same, as nothing may be written past out.
        fits = r && len <= b.out.length();
        if (fits && len) std::memcpy(b.out.writable_data(), r, len);
        std::free(r);
    }
    if (!fits) fail("rans8: truncated or corrupt stream (or out of memory)");
    return len;
}

// ---------------------------------------------------------------- uncompress_batch
//
// Many 4x16 streams in one call: each decoded straight into a bytes object
// of its stored length, all of them by one rans16_uncompress_batch() with
// the GIL released, so a list of blocks costs one trip into the library.
// Every stream must store its length (a NOSIZE stream has no place in a
// list without sizes); max_output_size= bounds each stream, and is checked
// for all of them before anything is allocated.  The first failed stream is
// named in the error, by its index.
py::list rans16_uncompress_batch_py(py::handle streams, py::object max_output) {
    const uint64_t limit = output_limit(max_output, "rans16");
    const py::sequence seq = py::reinterpret_borrow<py::sequence>(streams);
    const size_t count = size_t(py::len(seq));
    if (count > std::numeric_limits<uint32_t>::max()) fail("rans16: more than 4294967295 streams");
    std::vector<std::unique_ptr<Input>> ins;
    std::vector<const uint8_t *> in_ptr(count);
    std::vector<uint32_t> in_size(count), out_size(count);
    std::vector<py::bytes> outs;
    std::vector<uint8_t *> out_ptr(count);
    ins.reserve(count);
    outs.reserve(count);
    for (size_t i = 0; i < count; i++) {
        ins.push_back(std::make_unique<Input>(seq[i]));
        const std::string which = "rans16: stream " + std::to_string(i);
        in_ptr[i] = ins[i]->data();
        in_size[i] = ins[i]->size("rans16");
        const int64_t stored = in_size[i] ? rans16_decoded_size(in_ptr[i], in_size[i]) : -1;
        if (stored < 0) fail(which + ": empty, truncated or corrupt stream, or one that stores no length");
        if (uint64_t(stored) > limit)
            fail(which + ": decoded length " + std::to_string(stored) + " exceeds max_output_size=" +
                 std::to_string(limit));
        out_size[i] = uint32_t(stored);
    }
    for (size_t i = 0; i < count; i++) {
        outs.push_back(new_bytes(out_size[i]));
        out_ptr[i] = bytes_data(outs[i]);
    }
    int failed;
    {
        py::gil_scoped_release nogil;
        failed = rans16_uncompress_batch(uint32_t(count), in_ptr.data(), in_size.data(), out_ptr.data(),
                                         out_size.data());
    }
    py::list result;
    for (size_t i = 0; i < count; i++) {
        if (failed && out_size[i] == UINT32_MAX)
            fail("rans16: stream " + std::to_string(i) + ": truncated or corrupt stream (or out of memory)");
    }
    for (size_t i = 0; i < count; i++) result.append(shrink(std::move(outs[i]), out_size[i]));
    return result;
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
    tessaloom_py::define_frame(m);

    m.def("rans16_compress", [](py::handle d, py::handle f) { return compress(kRans16, d, f); },
          py::arg("data"), py::arg("flags") = 0);
    m.def("rans16_uncompress",
          [](py::handle d, py::object s, py::object m) { return uncompress(kRans16, d, s, m); },
          py::arg("data"), py::arg("size") = py::none(), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("rans16_compress_bound",
          [](py::handle n, py::handle f) {
              const int flags = flags_arg(f, "rans16", kRans16.flag_bits, g_error);
              return rans16_compress_bound(size_arg(n, "rans16", "size"), flags);
          },
          py::arg("size"), py::arg("flags") = 0);
    m.def("rans16_uncompress_batch", rans16_uncompress_batch_py, py::arg("streams"), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("rans16_set_cpu", [](int mask) { rans16_set_cpu(mask); }, py::arg("mask"));

    m.def("range_compress", [](py::handle d, py::handle f) { return compress(kRange, d, f); },
          py::arg("data"), py::arg("flags") = 0);
    m.def("range_uncompress",
          [](py::handle d, py::object s, py::object m) { return uncompress(kRange, d, s, m); },
          py::arg("data"), py::arg("size") = py::none(), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("range_compress_bound",
          [](py::handle n, py::handle f) {
              const int flags = flags_arg(f, "range", kRange.flag_bits, g_error);
              return range_compress_bound(size_arg(n, "range", "size"), flags);
          },
          py::arg("size"), py::arg("flags") = 0);

    m.def("rans8_compress", rans8_compress_py, py::arg("data"), py::arg("order") = 0);
    m.def("rans8_uncompress", rans8_uncompress_py, py::arg("data"), py::kw_only(),
          py::arg("max_output_size") = py::none());

    m.def("rans16_uncompress_into", [](py::handle d, py::handle o) { return uncompress_into(kRans16, d, o); },
          py::arg("data"), py::arg("out"));
    m.def("range_uncompress_into", [](py::handle d, py::handle o) { return uncompress_into(kRange, d, o); },
          py::arg("data"), py::arg("out"));
    m.def("rans8_uncompress_into", rans8_uncompress_into_py, py::arg("data"), py::arg("out"));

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
