// Integer arguments of the binding (flags, order, sizes), read before any
// buffer is touched.  pybind11's own conversion of a wrong argument raises
// a TypeError that quotes every argument of the call, the data included (a
// message of 8 MB for 8 MB of input, user data in every log line); these
// readers name only the argument and, for a bad value, the value.
//
// Flag words follow what the C encoders read: the low byte is stored as
// the stream's first byte; bits 8..15 are the stripe count; the two 4x16
// steering bits above.  Refused:
//   - order bits other than 0 and 1 (ORDER_MASK): the 4x16 encoder codes
//     bit 0 alone yet stores bit 1, and the arithmetic encoder codes order 3
//     as order 0 while its striped columns read it as order 1;
//   - FLAG_EXT on the arithmetic codec (not built in);
//   - anything above the stripe byte but the 4x16 steering bits (the
//     arithmetic codec refuses more than 255 columns; negative words set
//     every high bit).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tessaloom/flags.h"

namespace tessaloom_py {

namespace py = pybind11;

// Bits each codec accepts in a flags word.
inline constexpr long long kRans16FlagBits =
    (0xFFFF | FLAG_STRIPE_O1_ONLY | FLAG_AUTO_WIDE32) & ~(ORDER_MASK & ~1);
inline constexpr long long kRangeFlagBits = 0xFFFF & ~(ORDER_MASK & ~1) & ~FLAG_EXT;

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
