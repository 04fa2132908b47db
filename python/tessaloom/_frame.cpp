// Python binding of the .tsl frame (tessaloom/frame.h): the one-shot calls
// behind tessaloom.compress/decompress/decompress_into, and the streaming
// contexts behind tessaloom.open(), which keeps the file and the buffers
// (tessaloom/_file.py).
//
// Every call into the library runs with the GIL released, its buffers held
// through the buffer protocol.  A context is not safe to use from two
// threads at once, so each holds a mutex that a call takes without waiting
// (under the GIL): a second caller gets an error instead of a race.
// Failures raise tessaloom.Error with the decoder's message naming the
// block and the byte offset of its record.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "_args.h"
#include "_buffers.h"
#include "tessaloom/frame.h"

namespace tessaloom_py {

namespace {

constexpr const char *kName = "tessaloom";
// Room the decoder is given while it only looks for the failure's message.
constexpr size_t kScratch = size_t(1) << 20;

[[noreturn]] void no_memory() {
    PyErr_NoMemory();
    throw py::error_already_set();
}

// None: the default level (0 to the library); else 1..9.
int level_arg(py::handle obj) {
    if (obj.is_none()) return 0;
    const long long v = int_arg(obj, kName, "level");
    if (v < TESSALOOM_FRAME_MIN_LEVEL || v > TESSALOOM_FRAME_MAX_LEVEL)
        throw py::value_error("tessaloom: level must be " + std::to_string(TESSALOOM_FRAME_MIN_LEVEL) + " to " +
                              std::to_string(TESSALOOM_FRAME_MAX_LEVEL) + " or None");
    return int(v);
}

// None: one thread; else 1..TESSALOOM_FRAME_MAX_THREADS.
int threads_arg(py::handle obj) {
    if (obj.is_none()) return 1;
    const long long v = int_arg(obj, kName, "threads");
    if (v < 1 || v > TESSALOOM_FRAME_MAX_THREADS)
        throw py::value_error("tessaloom: threads must be 1 to " + std::to_string(TESSALOOM_FRAME_MAX_THREADS) +
                              " or None");
    return int(v);
}

// What is wrong with src[0..n), as the streaming decoder words it: the
// stream is decoded into scratch room up to its failure (GIL released).
// `code` is the one-shot call's, used only should the decoder find nothing
// wrong (the one-shot call then ran out of room or memory).
std::string failure_text(const uint8_t *src, size_t n, int code) {
    std::string text;
    {
        py::gil_scoped_release nogil;
        tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_DECODE);
        if (ds) {
            std::vector<uint8_t> room(kScratch);
            tessaloom_inbuf in{src, n, 0};
            int r;
            do {
                tessaloom_outbuf out{room.data(), room.size(), 0};
                r = tessaloom_dstream_decompress(ds, &out, &in, 1);
            } while (r == 1);
            if (r < 0) text = tessaloom_dstream_message(ds);
            if (r < 0 && text.empty()) text = tessaloom_frame_error_text(r);
            tessaloom_dstream_free(ds);
        }
    }
    return text.empty() ? tessaloom_frame_error_text(code) : text;
}

[[noreturn]] void fail_frame(const Input &in, int code) {
    if (code == TESSALOOM_FRAME_EMEMORY) no_memory();
    fail(std::string("tessaloom: ") + failure_text(in.data(), in.length(), code));
}

// The decoded length of a complete, valid stream; a refusal otherwise.
uint64_t content_size(const Input &in) {
    int64_t n;
    {
        py::gil_scoped_release nogil;
        n = tessaloom_frame_content_size(in.data(), in.length());
    }
    if (n < 0) fail_frame(in, TESSALOOM_FRAME_EFORMAT);
    return uint64_t(n);
}

py::bytes frame_compress(py::handle data, py::handle level_obj) {
    const int level = level_arg(level_obj);
    Input in(data);
    py::bytes out = new_bytes(tessaloom_frame_bound(in.length()));
    size_t n;
    {
        py::gil_scoped_release nogil;
        n = tessaloom_frame_compress(bytes_data(out), size_t(PyBytes_GET_SIZE(out.ptr())), in.data(),
                                     in.length(), level);
    }
    if (n == 0) no_memory();
    return shrink(std::move(out), n);
}

py::bytes frame_decompress(py::handle data, py::object max_output) {
    Input in(data);
    const uint64_t size = content_size(in);
    if (!max_output.is_none()) {
        const long long m = int_arg(max_output, kName, "max_output_size");
        if (m < 0) throw py::value_error("tessaloom: max_output_size must not be negative");
        if (size > uint64_t(m))
            fail("tessaloom: decoded length " + std::to_string(size) + " exceeds max_output_size=" +
                 std::to_string(m));
    }
    if (size > uint64_t(std::numeric_limits<Py_ssize_t>::max()))
        no_memory();
    py::bytes out = new_bytes(size_t(size));
    size_t len = size_t(size);
    int r;
    {
        py::gil_scoped_release nogil;
        r = tessaloom_frame_decompress(bytes_data(out), &len, in.data(), in.length());
    }
    if (r != TESSALOOM_FRAME_OK) fail_frame(in, r);
    return shrink(std::move(out), len);
}

size_t frame_decompress_into(py::handle data, py::handle out_obj) {
    Input in(data), out(out_obj, true);
    if (in.overlaps(out)) throw py::value_error("out must not overlap data");
    const uint64_t size = content_size(in);
    if (size > out.length())
        fail("tessaloom: out holds " + std::to_string(out.length()) + " bytes, the stream decodes to " +
             std::to_string(size));
    size_t len = out.length();
    int r;
    {
        py::gil_scoped_release nogil;
        r = tessaloom_frame_decompress(out.writable_data(), &len, in.data(), in.length());
    }
    if (r != TESSALOOM_FRAME_OK) fail_frame(in, r);
    return len;
}

// Takes a context's mutex without waiting: a second thread inside the same
// context is refused, not let race.
class Busy {
public:
    explicit Busy(std::mutex &m) : lock_(m, std::try_to_lock) {
        if (!lock_.owns_lock()) throw py::value_error("tessaloom: a stream used from two threads at once");
    }

private:
    std::unique_lock<std::mutex> lock_;
};

py::dict totals_dict(const tessaloom_frame_totals &t) {
    py::dict d;
    d["raw"] = t.raw;
    d["framed"] = t.framed;
    d["blocks"] = t.blocks;
    d["threads"] = t.threads;
    return d;
}

// A compression context: compress(src, dst, op) codes what it can of src
// into dst and returns (status, bytes of src taken, bytes of dst written),
// status 1 when dst is full and the call must be repeated.
class CStream {
public:
    CStream(py::handle level, py::handle block_size, py::handle threads) {
        const int lv = level_arg(level), th = threads_arg(threads);
        const uint32_t bs = block_size.is_none() ? 0 : size_arg(block_size, kName, "block_size");
        cs_ = tessaloom_cstream_create(lv, bs, th);
        if (!cs_) throw py::value_error("tessaloom: block size out of range, or out of memory");
    }
    // The destructor runs only once no call is inside (the object is alive
    // while one is), so its close() always gets the mutex.
    ~CStream() { close(); }

    py::tuple compress(py::handle src, py::handle dst, int op) {
        Busy busy(m_);
        Input in(src), out(dst, true);
        tessaloom_cstream *cs = live();
        tessaloom_inbuf ib{in.data(), in.length(), 0};
        tessaloom_outbuf ob{out.writable_data(), out.length(), 0};
        int r;
        {
            py::gil_scoped_release nogil;
            r = tessaloom_cstream_compress(cs, &ob, &ib, op);
        }
        if (r < 0) fail(std::string("tessaloom: ") + tessaloom_frame_error_text(r));
        return py::make_tuple(r, ib.pos, ob.pos);
    }

    py::dict totals() {
        Busy busy(m_);
        tessaloom_frame_totals t{};
        tessaloom_cstream_totals(live(), &t);
        return totals_dict(t);
    }

    void close() {
        Busy busy(m_);
        if (!cs_) return;
        tessaloom_cstream *cs = cs_;
        cs_ = nullptr;
        py::gil_scoped_release nogil;  // waits for the workers
        tessaloom_cstream_free(cs);
    }

private:
    tessaloom_cstream *live() const {
        if (!cs_) throw py::value_error("tessaloom: stream closed");
        return cs_;
    }
    tessaloom_cstream *cs_ = nullptr;
    std::mutex m_;
};

// A decompression context: decompress(src, dst, last) as CStream.compress,
// status 0 with `last` meaning the stream ended after a complete frame.
class DStream {
public:
    DStream(py::handle threads, py::handle memory_limit) {
        const int th = threads_arg(threads);
        uint64_t limit = 0;
        if (!memory_limit.is_none()) {
            const long long m = int_arg(memory_limit, kName, "memory_limit");
            if (m < 0) throw py::value_error("tessaloom: memory_limit must not be negative");
            limit = uint64_t(m);
        }
        ds_ = tessaloom_dstream_create(th, limit, TESSALOOM_DECODE);
        if (!ds_) no_memory();
    }
    ~DStream() { close(); }

    // Bytes a failing call wrote before its failure passed their block's
    // checks: they are returned first, as a call to repeat (status 1), and
    // the failure is raised by the next call, and by every call after it.
    py::tuple decompress(py::handle src, py::handle dst, bool last) {
        Busy busy(m_);
        if (!error_.empty()) fail(error_);
        Input in(src), out(dst, true);
        tessaloom_dstream *ds = live();
        tessaloom_inbuf ib{in.data(), in.length(), 0};
        tessaloom_outbuf ob{out.writable_data(), out.length(), 0};
        int r;
        {
            py::gil_scoped_release nogil;
            r = tessaloom_dstream_decompress(ds, &ob, &ib, last ? 1 : 0);
        }
        if (r < 0) {
            const std::string text = tessaloom_dstream_message(ds_);
            error_ = std::string("tessaloom: ") + (text.empty() ? tessaloom_frame_error_text(r) : text.c_str());
            if (ob.pos == 0) fail(error_);
            r = 1;
        }
        return py::make_tuple(r, ib.pos, ob.pos);
    }

    // The whole of a stream whose contents are known to be `size` bytes
    // (tessaloom_frame_content_size of src, a context that has taken no
    // input yet): decoded straight into one bytes object of that size.
    py::bytes decompress_whole(py::handle src, uint64_t size) {
        Busy busy(m_);
        if (!error_.empty()) fail(error_);
        Input in(src);
        tessaloom_dstream *ds = live();
        if (size > uint64_t(std::numeric_limits<Py_ssize_t>::max())) no_memory();
        py::bytes result = new_bytes(size_t(size));
        tessaloom_inbuf ib{in.data(), in.length(), 0};
        tessaloom_outbuf ob{bytes_data(result), size_t(size), 0};
        int r;
        {
            py::gil_scoped_release nogil;
            do r = tessaloom_dstream_decompress(ds, &ob, &ib, 1);
            while (r == 1 && ob.pos < ob.size);
        }
        if (r < 0) {
            const std::string text = tessaloom_dstream_message(ds_);
            error_ = std::string("tessaloom: ") + (text.empty() ? tessaloom_frame_error_text(r) : text.c_str());
            fail(error_);
        }
        // The headers promised `size` bytes; the decoder's own checks make
        // any other count a failure it reports, so this only guards.
        if (r != 0 || ob.pos != size) fail("tessaloom: the stream decodes to another length than its records say");
        return result;
    }

    py::dict totals() {
        Busy busy(m_);
        tessaloom_frame_totals t{};
        tessaloom_dstream_totals(live(), &t);
        return totals_dict(t);
    }

    void close() {
        Busy busy(m_);
        if (!ds_) return;
        tessaloom_dstream *ds = ds_;
        ds_ = nullptr;
        py::gil_scoped_release nogil;
        tessaloom_dstream_free(ds);
    }

private:
    tessaloom_dstream *live() const {
        if (!ds_) throw py::value_error("tessaloom: stream closed");
        return ds_;
    }
    tessaloom_dstream *ds_ = nullptr;
    std::string error_;  // the failure, once there was one
    std::mutex m_;
};

}  // namespace

void define_frame(py::module_ &m) {
    m.def("frame_compress", frame_compress, py::arg("data"), py::arg("level") = py::none());
    m.def("frame_decompress", frame_decompress, py::arg("data"), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("frame_decompress_into", frame_decompress_into, py::arg("data"), py::arg("out"));
    m.def(
        "frame_content_size",
        [](py::handle data) {
            Input in(data);
            py::gil_scoped_release nogil;
            return tessaloom_frame_content_size(in.data(), in.length());
        },
        py::arg("data"));
    m.def("frame_bound", [](size_t n) { return tessaloom_frame_bound(n); }, py::arg("size"));

    py::class_<CStream>(m, "CStream")
        .def(py::init<py::handle, py::handle, py::handle>(), py::arg("level") = py::none(),
             py::arg("block_size") = py::none(), py::arg("threads") = py::none())
        .def("compress", &CStream::compress, py::arg("src"), py::arg("dst"), py::arg("op"))
        .def("totals", &CStream::totals)
        .def("close", &CStream::close);
    py::class_<DStream>(m, "DStream")
        .def(py::init<py::handle, py::handle>(), py::arg("threads") = py::none(),
             py::arg("memory_limit") = py::none())
        .def("decompress", &DStream::decompress, py::arg("src"), py::arg("dst"), py::arg("last"))
        .def("decompress_whole", &DStream::decompress_whole, py::arg("src"), py::arg("size"))
        .def("totals", &DStream::totals)
        .def("close", &DStream::close);

    m.attr("CONTINUE") = TESSALOOM_CONTINUE;
    m.attr("FLUSH") = TESSALOOM_FLUSH;
    m.attr("END") = TESSALOOM_END;
    m.attr("DEFAULT_BLOCK_SIZE") = TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE;
    m.attr("MIN_LEVEL") = TESSALOOM_FRAME_MIN_LEVEL;
    m.attr("MAX_LEVEL") = TESSALOOM_FRAME_MAX_LEVEL;
}

}  // namespace tessaloom_py
