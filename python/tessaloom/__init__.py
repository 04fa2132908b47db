"""Tessaloom: lossless entropy codecs for byte buffers.

Modules:
    tessaloom.rans16  static rANS, 16-bit renormalisation, 4 or 32 states,
                      order 0/1, packing, run-length, striping
    tessaloom.range   adaptive arithmetic coder (order 0/1, run-length models)
    tessaloom.rans8   the older 4x8 rANS codec, order 0/1

Every call takes any C-contiguous buffer of unsigned bytes (bytes,
bytearray, memoryview, numpy uint8 arrays), returns bytes, and releases the
GIL while the codec runs, so threads scale.  Streams are the C library's,
byte for byte.  Failures raise tessaloom.Error, a ValueError.
"""
try:
    from . import _core
except ImportError as e:  # the source folder, not an installed package
    raise ImportError("tessaloom._core, the compiled extension, is missing beside "
                      f"{__file__}: install the package (pip install ./python) and "
                      "import it from outside the python/ source folder") from e
from ._core import Error

__version__: str = _core.version().split()[-1]

from . import range, rans8, rans16  # noqa: E402  (after Error, which they use)

__all__ = ["Error", "__version__", "rans16", "range", "rans8"]
