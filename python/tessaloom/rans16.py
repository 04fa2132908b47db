"""The 4x16 rANS codec: static models, 16-bit renormalisation, 4 or 32
interleaved states, order 0 or 1, symbol packing, run-length and striping.

    >>> import tessaloom.rans16 as r
    >>> s = r.compress(b"ACGT" * 1000, r.ORDER1 | r.WIDE32)
    >>> r.uncompress(s) == b"ACGT" * 1000
    True
"""
from ._core import (AUTO_WIDE32, CAT, CPU_DEC_AVX2, CPU_DEC_SSE4, CPU_ENC_AVX2, NOSIZE, ORDER1,
                    PACK, RLE, STRIPE, STRIPE_O1_ONLY, WIDE32)
from ._core import rans16_compress as _compress
from ._core import rans16_compress_bound as _bound
from ._core import rans16_set_cpu as _set_cpu
from ._core import rans16_uncompress as _uncompress
from ._core import rans16_uncompress_into as _uncompress_into
from ._flags import stripes

__all__ = ["compress", "uncompress", "uncompress_into", "compress_bound", "stripes", "set_cpu",
           "ORDER1", "WIDE32", "STRIPE", "NOSIZE", "CAT", "RLE", "PACK", "STRIPE_O1_ONLY", "AUTO_WIDE32",
           "CPU_ENC_AVX2", "CPU_DEC_SSE4", "CPU_DEC_AVX2"]


def compress(data, flags: int = 0) -> bytes:
    """Encode ``data`` under ``flags`` (ORDER1 | WIDE32 | STRIPE | NOSIZE |
    CAT | RLE | PACK | stripes(n) | STRIPE_O1_ONLY | AUTO_WIDE32) and return
    the stream.  Raises TypeError when ``flags`` is not an int, and
    tessaloom.Error (a ValueError) for flags the codec refuses: bits it
    does not define, order bits other than 0 or 1."""
    return _compress(data, flags)


def uncompress(data, size=None) -> bytes:
    """Decode a stream.  ``size`` is required for a NOSIZE stream (its exact
    decoded length); for other streams it is the largest length accepted.
    Raises tessaloom.Error for a truncated, corrupt or foreign stream."""
    return _uncompress(data, size)


def uncompress_into(data, out) -> int:
    """Decode a stream into ``out``, a writable buffer of unsigned bytes
    (bytearray, writable memoryview, numpy uint8 array), and return the
    number of bytes written at its start.  A stream that stores its length
    needs ``len(out)`` at least that length; a NOSIZE stream's decoded
    length must be ``len(out)`` exactly.  Raises TypeError for a read-only
    or non-byte buffer, tessaloom.Error for a too small ``out`` or a
    truncated, corrupt or foreign stream."""
    return _uncompress_into(data, out)


def compress_bound(size: int, flags: int = 0) -> int:
    """Worst-case stream length for ``size`` input bytes under ``flags``."""
    return _bound(size, flags)


def set_cpu(mask: int) -> None:
    """Restrict the vector kernels to the CPU_* families in ``mask`` (0: scalar
    kernels only; 0xFFFF: everything the processor has).  Applies to every
    later call in the process, from any thread; streams are identical
    whatever the mask."""
    _set_cpu(mask)
