"""ctypes access to the C entry points of libtessaloom."""

import ctypes

u8p = ctypes.POINTER(ctypes.c_uint8)
u32 = ctypes.c_uint32


class Native:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.libc = ctypes.CDLL(None)
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.libc.free.restype = None

    def has(self, name):
        return hasattr(self.lib, name)

    def _fn(self, name, argtypes, restype=ctypes.c_void_p):
        f = getattr(self.lib, name)
        f.argtypes = argtypes
        f.restype = restype
        return f

    def _take(self, ptr, size):
        if not ptr:
            return None
        data = ctypes.string_at(ptr, size)
        self.libc.free(ptr)
        return data

    def kernel_encode(self, name, data):
        """Encoder kernel with a null output: the block, or None."""
        f = self._fn(name, [ctypes.c_char_p, u32, ctypes.c_void_p, ctypes.POINTER(u32)])
        size = u32(0)
        ptr = f(bytes(data), len(data), None, ctypes.byref(size))
        return self._take(ptr, size.value)

    def kernel_decode(self, name, block, n):
        f = self._fn(name, [ctypes.c_char_p, u32, ctypes.c_void_p, u32])
        ptr = f(bytes(block), len(block), None, n)
        return self._take(ptr, n)

    def compress(self, prefix, data, flags):
        """prefix 'rans16' or 'range': the stream, or None."""
        f = self._fn(prefix + "_compress", [ctypes.c_char_p, u32, ctypes.POINTER(u32), ctypes.c_int])
        size = u32(0)
        ptr = f(bytes(data), len(data), ctypes.byref(size), flags)
        return self._take(ptr, size.value)

    def uncompress(self, prefix, stream):
        f = self._fn(prefix + "_uncompress", [ctypes.c_char_p, u32, ctypes.POINTER(u32)])
        size = u32(0)
        ptr = f(bytes(stream), len(stream), ctypes.byref(size))
        return self._take(ptr, size.value)

    def uncompress_into(self, prefix, stream, n):
        """Decodes into a buffer of n bytes (the exact length of a stream that
        does not store it)."""
        f = self._fn(prefix + "_uncompress_into",
                     [ctypes.c_char_p, u32, ctypes.c_void_p, ctypes.POINTER(u32)])
        buf = ctypes.create_string_buffer(max(n, 1))
        size = u32(n)
        ptr = f(bytes(stream), len(stream), buf, ctypes.byref(size))
        return buf.raw[:size.value] if ptr else None

    def call_alloc(self, name, data, *ints):
        """name(in, in_size, &out_size, ints...) returning a malloc'd result."""
        f = self._fn(name, [ctypes.c_char_p, u32, ctypes.POINTER(u32)] + [ctypes.c_int] * len(ints))
        size = u32(0)
        ptr = f(bytes(data), len(data), ctypes.byref(size), *ints)
        return self._take(ptr, size.value)

    def call_int(self, name, *args):
        f = self._fn(name, [u32] + [ctypes.c_int] * (len(args) - 1), u32)
        return f(*args)

    def set_cpu(self, mask):
        self._fn("rans16_set_cpu", [ctypes.c_int], None)(mask)
