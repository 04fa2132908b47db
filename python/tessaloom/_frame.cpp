// Python binding of the .tsl frame's one-shot calls (tessaloom/frame.h),
// behind tessaloom.compress/decompress/decompress_into; the streaming
// contexts are in _streams.cpp.
//
// Every call into the library runs with the GIL released, its buffers held
// through the buffer protocol.  Failures raise tessaloom.Error worded by
// the streaming decoder, which names the block and the byte offset of its
// record.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "_args.h"
#include "_buffers.h"
#include "_frame_args.h"
#include "tessaloom/frame.h"

namespace tessaloom_py {

void define_streams(py::module_ &m);  // _streams.cpp

namespace {

constexpr const char *kName = kFrameName;
// Room the decoder is given while it only looks for the failure's message.
constexpr size_t kScratch = size_t(1) << 20;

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

// The frame of a one-thread context of the format asked for: with "auto"
// that is tessaloom_frame_compress's frame, and for each format what
// `tessaloom -c --format` writes.  The room starts at the bound and grows
// should a frame of many short FASTQ blocks pass it.
py::bytes frame_compress(py::handle data, py::handle level_obj, py::handle format_obj) {
    const int level = level_arg(level_obj), format = format_arg(format_obj);
    Input in(data);
    size_t room = tessaloom_frame_bound(in.length());
    if (room == 0) no_memory();
    py::bytes out = new_bytes(room);
    tessaloom_cstream *cs = tessaloom_cstream_create(level, 0, 1);
    if (!cs) no_memory();
    int r = tessaloom_cstream_set_format(cs, format);
    tessaloom_inbuf ib{in.data(), in.length(), 0};
    size_t n = 0;
    while (r == 0 || r == 1) {
        {
            py::gil_scoped_release nogil;
            tessaloom_outbuf ob{bytes_data(out), room, n};
            r = tessaloom_cstream_compress(cs, &ob, &ib, TESSALOOM_END);
            n = ob.pos;
        }
        if (r != 1) break;
        room += room / 2 + 1;
        try {
            out = shrink(std::move(out), room);
        } catch (...) {
            tessaloom_cstream_free(cs);
            throw;
        }
    }
    tessaloom_cstream_free(cs);
    if (r == TESSALOOM_FRAME_EMEMORY) no_memory();
    if (r != 0) fail(std::string("tessaloom: ") + tessaloom_frame_error_text(r));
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
}  // namespace

void define_frame(py::module_ &m) {
    m.def("frame_compress", frame_compress, py::arg("data"), py::arg("level") = py::none(),
          py::arg("format") = "auto");
    m.def("frame_decompress", frame_decompress, py::arg("data"), py::kw_only(),
          py::arg("max_output_size") = py::none());
    m.def("frame_decompress_into", frame_decompress_into, py::arg("data"), py::arg("out"));
    m.def("frame_bound", [](size_t n) { return tessaloom_frame_bound(n); }, py::arg("size"));

    define_streams(m);
    m.attr("DEFAULT_BLOCK_SIZE") = TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE;
    m.attr("MIN_LEVEL") = TESSALOOM_FRAME_MIN_LEVEL;
    m.attr("MAX_LEVEL") = TESSALOOM_FRAME_MAX_LEVEL;
}

}  // namespace tessaloom_py
