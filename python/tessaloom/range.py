"""The adaptive arithmetic codec: order-0 or order-1 adaptive models,
run-length models, symbol packing and striping.  The best ratios of the
library, at a lower speed than the rANS codecs.

    >>> import tessaloom.range as ac
    >>> ac.uncompress(ac.compress(b"hello world" * 100, ac.ORDER1))[:5]
    b'hello'
"""
from ._core import CAT, NOSIZE, ORDER1, PACK, RLE, STRIPE
from ._core import range_compress as _compress
from ._core import range_compress_bound as _bound
from ._core import range_uncompress as _uncompress
from ._core import range_uncompress_into as _uncompress_into
from ._flags import stripes

__all__ = ["compress", "uncompress", "uncompress_into", "compress_bound", "stripes", "ORDER1", "STRIPE", "NOSIZE",
           "CAT", "RLE", "PACK"]


def compress(data, flags: int = 0) -> bytes:
    """Encode ``data`` under ``flags`` (ORDER1 | STRIPE | NOSIZE | CAT | RLE |
    PACK | stripes(n)) and return the stream.  Raises TypeError when
    ``flags`` is not an int, and tessaloom.Error (a ValueError) for flags
    the codec refuses: bits it does not define, order bits other than 0 or
    1, FLAG_EXT (0x04: the external coder is not built in)."""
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
