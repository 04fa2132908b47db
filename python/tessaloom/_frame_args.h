// The frame calls' own arguments (levels, thread counts, formats), shared by the
// one-shot calls and the streaming contexts.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "_args.h"
#include "tessaloom/frame.h"

namespace tessaloom_py {

inline constexpr const char *kFrameName = "tessaloom";

[[noreturn]] inline void no_memory() {
    PyErr_NoMemory();
    throw py::error_already_set();
}

// None: the default level (0 to the library); else 1..9.
inline int level_arg(py::handle obj) {
    if (obj.is_none()) return 0;
    const long long v = int_arg(obj, kFrameName, "level");
    if (v < TESSALOOM_FRAME_MIN_LEVEL || v > TESSALOOM_FRAME_MAX_LEVEL)
        throw py::value_error("tessaloom: level must be " + std::to_string(TESSALOOM_FRAME_MIN_LEVEL) + " to " +
                              std::to_string(TESSALOOM_FRAME_MAX_LEVEL) + " or None");
    return int(v);
}

// None: one thread; else 1..TESSALOOM_FRAME_MAX_THREADS.
inline int threads_arg(py::handle obj) {
    if (obj.is_none()) return 1;
    const long long v = int_arg(obj, kFrameName, "threads");
    if (v < 1 || v > TESSALOOM_FRAME_MAX_THREADS)
        throw py::value_error("tessaloom: threads must be 1 to " + std::to_string(TESSALOOM_FRAME_MAX_THREADS) +
                              " or None");
    return int(v);
}
// "auto" (the default), "fastq" or "raw": what the input is taken to be
// (tessaloom_cstream_set_format).  Anything else is refused.
inline int format_arg(py::handle obj) {
    if (py::isinstance<py::str>(obj)) {
        const std::string s = py::cast<std::string>(obj);
        if (s == "auto") return TESSALOOM_FORMAT_AUTO;
        if (s == "fastq") return TESSALOOM_FORMAT_FASTQ;
        if (s == "raw") return TESSALOOM_FORMAT_RAW;
    }
    throw py::value_error("tessaloom: format must be 'auto', 'fastq' or 'raw', not " +
                          py::cast<std::string>(py::repr(obj)));
}
}  // namespace tessaloom_py
