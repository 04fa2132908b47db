"""The 4x8 rANS codec: a static model, four interleaved states with 8-bit
renormalisation, order 0 or 1.  Streams record their order.

    >>> import tessaloom.rans8 as r8
    >>> r8.uncompress(r8.compress(b"abracadabra" * 50, order=1))[:4]
    b'abra'
"""
from ._core import rans8_compress as _compress
from ._core import rans8_uncompress as _uncompress

__all__ = ["compress", "uncompress"]


def compress(data, order: int = 0) -> bytes:
    """Encode ``data`` with the order-1 model when ``order`` is non-zero, else
    order 0.  Raises tessaloom.Error when the codec refuses the input."""
    return _compress(data, order)


def uncompress(data, *, max_output_size=None) -> bytes:
    """Decode a stream (its order is recorded in it).  ``max_output_size``
    refuses, before anything is allocated, a stream whose decoded length
    exceeds it.  Raises tessaloom.Error for a truncated or corrupt stream or
    one over the limit."""
    return _uncompress(data, max_output_size=max_output_size)
