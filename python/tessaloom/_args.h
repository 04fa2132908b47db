// Integer arguments of the binding (flags, order, sizes), read before any
// buffer is touched.  pybind11's own conversion of a wrong argument raises
// a TypeError that quotes every argument of the call, the data included (a
// message of 8 MB for 8 MB of input, user data in every log line); these
// readers name only the argument and, for a bad value, the value.
//
// Flag words may hold the bits tessaloom/flags.h names RANS16_FLAG_BITS and
// RANGE_FLAG_BITS, as the tessaloom program's --codec takes them: order
// bits 0 or 1, no FLAG_EXT on the arithmetic codec, nothing above the
// stripe byte but the 4x16 steering bits (negative words set every high
// bit).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaloom_py {

namespace py = pybind11;

// An int (or an object with __index__, such as a numpy integer) as a long
// long: TypeError for anything else, ValueError past 64 bits.
inline long long int_arg(py::handle obj, const char *codec, const char *name) {
    if (!PyIndex_Check(obj.ptr()))
        throw py::type_error(std::string(codec) + ": " + name + " must be an int, not " +
                             Py_TYPE(obj.ptr())->tp_name);
    PyObject *i = PyNumber_Index(obj.ptr());
    if (!i) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(i, &overflow);
    Py_DECREF(i);
    if (overflow) throw py::value_error(std::string(codec) + ": " + name + " out of range");
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v;
}

// A flags word with no bit outside `allowed`; `refused` is raised for one
// that has (tessaloom.Error, a ValueError).
inline int flags_arg(py::handle obj, const char *codec, long long allowed, PyObject *refused) {
    const long long f = int_arg(obj, codec, "flags");
    if (f < 0 || (f & ~allowed)) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: invalid flags %s0x%llX", codec, f < 0 ? "-" : "",
                      f < 0 ? 0ull - (unsigned long long)f : (unsigned long long)f);
        PyErr_SetString(refused, text);
        throw py::error_already_set();
    }
    return int(f);
}

// A length or capacity: 0 to 2^32 - 1.
inline uint32_t size_arg(py::handle obj, const char *codec, const char *name) {
    const long long v = int_arg(obj, codec, name);
    if (v < 0 || v > 0xFFFFFFFFll)
        throw py::value_error(std::string(codec) + ": " + name + " must be between 0 and 4294967295");
    return uint32_t(v);
}

}  // namespace tessaloom_py
