"""The 4x8 rANS codec: a static model, four interleaved states with 8-bit
renormalisation, order 0 or 1.  Streams record their order.

    >>> import tessaloom.rans8 as r8
    >>> r8.uncompress(r8.compress(b"abracadabra" * 50, order=1))[:4]
    b'abra'
"""
from ._core import rans8_compress as _compress
from ._core import rans8_uncompress as _uncompress
from ._core import rans8_uncompress_into as _uncompress_into

__all__ = ["compress", "uncompress", "uncompress_into"]


def compress(data, order: int = 0) -> bytes:
    """Encode ``data`` with the order-1 model when ``order`` is 1, with the
    order-0 model when it is 0 (ValueError for any other value).  Raises
    tessaloom.Error when the codec refuses the input."""
    return _compress(data, order)


def uncompress(data) -> bytes:
    """Decode a stream (its order is recorded in it).  Raises tessaloom.Error
    for a truncated or corrupt stream."""
    return _uncompress(data)


def uncompress_into(data, out) -> int:
    """Decode a stream into ``out``, a writable buffer of unsigned bytes of
    at least the stream's decoded length, and return the number of bytes
    written at its start.  The codec decodes into a buffer of its own, which
    is then copied.  Raises TypeError for a read-only or non-byte buffer,
    tessaloom.Error for a too small ``out`` or a truncated or corrupt
    stream."""
    return _uncompress_into(data, out)
