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
from ._flags import stripes

__all__ = ["compress", "uncompress", "compress_bound", "stripes", "ORDER1", "STRIPE", "NOSIZE",
           "CAT", "RLE", "PACK"]


def compress(data, flags: int = 0) -> bytes:
    """Encode ``data`` under ``flags`` (ORDER1 | STRIPE | NOSIZE | CAT | RLE |
    PACK | stripes(n)) and return the stream.  Raises tessaloom.Error for
    flags the codec refuses."""
    return _compress(data, flags)


def uncompress(data, size=None, *, max_output_size=None) -> bytes:
    """Decode a stream.  ``size`` is required for a NOSIZE stream (its exact
    decoded length); for other streams it is the largest length accepted.
    ``max_output_size`` refuses, before anything is allocated, a stream whose
    decoded length exceeds it: a few bytes can announce gigabytes.  Raises
    tessaloom.Error for a truncated, corrupt or foreign stream or one over
    either limit."""
    return _uncompress(data, size, max_output_size=max_output_size)


def compress_bound(size: int, flags: int = 0) -> int:
    """Worst-case stream length for ``size`` input bytes under ``flags``."""
    return _bound(size, flags)
