// Python binding of the frame's streaming contexts (tessaloom/frame.h),
// behind tessaloom.open(), which keeps the file and the buffers
// (tessaloom/_file.py).
//
// Every call into the library runs with the GIL released, its buffers held
// through the buffer protocol.  A context is not safe to use from two
// threads at once, so each holds a mutex that a call takes without waiting
// (under the GIL): a second caller gets an error instead of a race.
// Decoding failures raise tessaloom.Error with the decoder's message naming
// the block and the byte offset of its record.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "_args.h"
#include "_buffers.h"
#include "_frame_args.h"
#include "tessaloom/frame.h"

namespace tessaloom_py {

namespace {

constexpr const char *kName = kFrameName;
// read_all(): the least room its buffers grow by, and the first room of a
// result of unknown length (past glibc's largest mmap threshold, 32 MiB, a
// doubling is a move of pages, not a copy).
constexpr size_t kPiece = size_t(8) << 20;
constexpr size_t kFirstRoom = size_t(1) << 20;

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
    CStream(py::handle level, py::handle block_size, py::handle threads, py::handle format) {
        const int lv = level_arg(level), th = threads_arg(threads), fm = format_arg(format);
        const uint32_t bs = block_size.is_none() ? 0 : size_arg(block_size, kName, "block_size");
        cs_ = tessaloom_cstream_create(lv, bs, th);
        if (!cs_) throw py::value_error("tessaloom: block size out of range, or out of memory");
        if (const int r = tessaloom_cstream_set_format(cs_, fm); r != 0) {  // a fresh context takes any
            close();
            fail(std::string("tessaloom: ") + tessaloom_frame_error_text(r));
        }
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
        threads_ = th;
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
        fed_ = true;
        if (r < 0) {
            const std::string text = tessaloom_dstream_message(ds_);
            error_ = std::string("tessaloom: ") + (text.empty() ? tessaloom_frame_error_text(r) : text.c_str());
            if (ob.pos == 0) fail(error_);
            r = 1;
        }
        return py::make_tuple(r, ib.pos, ob.pos);
    }

    // The rest of the stream, decoded into one bytes object after `prefix`
    // (bytes decoded earlier, not yet handed out): `head` (stream bytes read
    // and not yet taken), then `fp` to its end unless `at_end`, read into
    // memory of this call's own (`size_hint`: the bytes fp has left, 0 when
    // unknown).  A context that has taken no input yet decodes a stream whose
    // records add up straight into a result of that length: on one thread by
    // the one-shot call, which decodes each block in place, else by the
    // context.  Anything else (a stream begun, a fault) goes through the
    // context into a result that doubles as it fills, the fault named.
    py::bytes read_all(py::object fp, py::handle head, bool at_end, py::handle prefix, size_t size_hint) {
        Busy busy(m_);
        if (!error_.empty()) fail(error_);
        tessaloom_dstream *ds = live();
        Raw src;
        {
            Input h(head);
            src.reserve(h.length() + (at_end ? 0 : size_hint + 1));
            src.append(h.data(), h.length());
        }
        if (!at_end) read_to_end(fp, src);
        Input pre(prefix);
        if (!fed_) {
            int64_t total;
            {
                py::gil_scoped_release nogil;
                total = tessaloom_frame_content_size(src.data(), src.size());
            }
            if (total >= 0 && uint64_t(total) <= uint64_t(std::numeric_limits<Py_ssize_t>::max()) - pre.length()) {
                py::bytes out = new_bytes(pre.length() + size_t(total));
                if (pre.length()) std::memcpy(bytes_data(out), pre.data(), pre.length());
                if (threads_ == 1 && whole_one_shot(out, pre.length(), src)) return out;
                if (threads_ > 1) {
                    Result res(std::move(out), pre.length());
                    feed(ds, res, src.data(), src.size(), true);
                    return res.finish();
                }
                // The one-shot call refused it: the context says where.
            }
        }
        Result res(prefix);
        feed(ds, res, src.data(), src.size(), true);
        return res.finish();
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
    // Memory of a call's own for stream bytes: malloc'd, growing.
    class Raw {
    public:
        ~Raw() { std::free(p_); }
        uint8_t *data() { return p_; }
        size_t size() const { return len_; }
        size_t room() const { return cap_ - len_; }
        uint8_t *tail() { return p_ + len_; }
        void wrote(size_t n) { len_ += n; }
        void reserve(size_t cap) {
            if (cap <= cap_) return;
            void *q = std::realloc(p_, cap ? cap : 1);
            if (!q) no_memory();
            p_ = static_cast<uint8_t *>(q);
            cap_ = cap;
            advise_huge_pages(p_, cap_);
        }
        void append(const uint8_t *d, size_t n) {
            reserve(len_ + n);
            if (n) std::memcpy(p_ + len_, d, n);
            len_ += n;
        }

    private:
        uint8_t *p_ = nullptr;
        size_t len_ = 0, cap_ = 0;
    };

    // Reads fp to its end into src: fp.readinto straight into src's room
    // where fp has it (the view released after each call, so that nothing
    // keeps it past a move of src), else fp.read.
    static void read_to_end(py::object fp, Raw &src) {
        const bool has_readinto = py::hasattr(fp, "readinto");
        for (;;) {
            if (src.room() == 0) src.reserve(std::max(2 * src.size(), kPiece));
            const size_t room = src.room();
            size_t n;
            if (has_readinto) {
                PyObject *mv = PyMemoryView_FromMemory(reinterpret_cast<char *>(src.tail()), Py_ssize_t(room),
                                                       PyBUF_WRITE);
                if (!mv) throw py::error_already_set();
                py::object view = py::reinterpret_steal<py::object>(mv);
                py::object got = fp.attr("readinto")(view);
                view.attr("release")();
                if (got.is_none()) throw py::value_error("tessaloom: the file has no bytes ready (non-blocking)");
                n = got.cast<size_t>();
                if (n > room) throw py::value_error("tessaloom: readinto() returned more than asked");
            } else {
                py::object piece = fp.attr("read")(room);
                Input in(piece);
                n = in.length();
                if (n > room) throw py::value_error("tessaloom: read() returned more than asked");
                if (n) std::memcpy(src.tail(), in.data(), n);
            }
            if (n == 0) return;
            src.wrote(n);
        }
    }

    // src decoded whole by the one-shot call into out after `at`; false
    // when it refuses the stream.
    static bool whole_one_shot(py::bytes &out, size_t at, Raw &src) {
        size_t len = size_t(PyBytes_GET_SIZE(out.ptr())) - at;
        const size_t want = len;
        uint8_t *dst = bytes_data(out) + at;
        int r;
        {
            py::gil_scoped_release nogil;
            r = tessaloom_frame_decompress(dst, &len, src.data(), src.size());
        }
        return r == TESSALOOM_FRAME_OK && len == want;
    }

    // A bytes object filled from its start, its room doubling when full.
    class Result {
    public:
        explicit Result(py::handle prefix) {
            Input pre(prefix);
            bytes_ = new_bytes(std::max(kFirstRoom, pre.length()));
            if (pre.length()) std::memcpy(bytes_data(bytes_), pre.data(), pre.length());
            len_ = pre.length();
        }
        Result(py::bytes b, size_t len) : bytes_(std::move(b)), len_(len) {}
        uint8_t *tail() { return bytes_data(bytes_) + len_; }
        size_t room() const { return size_t(PyBytes_GET_SIZE(bytes_.ptr())) - len_; }
        void wrote(size_t n) { len_ += n; }
        void grow() {
            const size_t cap = size_t(PyBytes_GET_SIZE(bytes_.ptr()));
            if (cap > size_t(std::numeric_limits<Py_ssize_t>::max()) / 2) no_memory();
            const size_t want = std::max<size_t>(2 * cap, kPiece);
            PyObject *p = bytes_.release().ptr();
            if (_PyBytes_Resize(&p, Py_ssize_t(want)) != 0) throw py::error_already_set();
            bytes_ = py::reinterpret_steal<py::bytes>(p);
            advise_huge_pages(PyBytes_AS_STRING(p), want);
        }
        py::bytes finish() { return shrink(std::move(bytes_), len_); }

    private:
        py::bytes bytes_;
        size_t len_ = 0;
    };

    // Decodes all of src[0..n) into `out`, growing it while the decoder
    // asks for room; `last`: the stream ends there.
    void feed(tessaloom_dstream *ds, Result &out, const uint8_t *src, size_t n, bool last) {
        fed_ = true;
        tessaloom_inbuf ib{src, n, 0};
        for (;;) {
            tessaloom_outbuf ob{out.tail(), out.room(), 0};
            int r;
            {
                py::gil_scoped_release nogil;
                r = tessaloom_dstream_decompress(ds, &ob, &ib, last ? 1 : 0);
            }
            out.wrote(ob.pos);
            if (r < 0) {
                const std::string text = tessaloom_dstream_message(ds);
                error_ = std::string("tessaloom: ") + (text.empty() ? tessaloom_frame_error_text(r) : text.c_str());
                fail(error_);
            }
            if (r == 0) return;
            if (out.room() > 0 && ob.pos == 0) fail("tessaloom: the stream context made no progress");
            out.grow();
        }
    }

    tessaloom_dstream *live() const {
        if (!ds_) throw py::value_error("tessaloom: stream closed");
        return ds_;
    }
    tessaloom_dstream *ds_ = nullptr;
    std::string error_;  // the failure, once there was one
    int threads_ = 1;
    bool fed_ = false;  // the context has taken input
    std::mutex m_;
};
}  // namespace

void define_streams(py::module_ &m) {
    py::class_<CStream>(m, "CStream")
        .def(py::init<py::handle, py::handle, py::handle, py::handle>(), py::arg("level") = py::none(),
             py::arg("block_size") = py::none(), py::arg("threads") = py::none(), py::arg("format") = "auto")
        .def("compress", &CStream::compress, py::arg("src"), py::arg("dst"), py::arg("op"))
        .def("totals", &CStream::totals)
        .def("close", &CStream::close);
    py::class_<DStream>(m, "DStream")
        .def(py::init<py::handle, py::handle>(), py::arg("threads") = py::none(),
             py::arg("memory_limit") = py::none())
        .def("decompress", &DStream::decompress, py::arg("src"), py::arg("dst"), py::arg("last"))
        .def("read_all", &DStream::read_all, py::arg("fp"), py::arg("head"), py::arg("at_end"),
             py::arg("prefix"), py::arg("size_hint") = 0)
        .def("totals", &DStream::totals)
        .def("close", &DStream::close);


    m.attr("CONTINUE") = TESSALOOM_CONTINUE;
    m.attr("FLUSH") = TESSALOOM_FLUSH;
    m.attr("END") = TESSALOOM_END;
}

}  // namespace tessaloom_py
