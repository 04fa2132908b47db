"""Tessaloom: lossless entropy codecs for byte buffers.

The .tsl frame (checksummed blocks, as the tessaloom program writes them):
    tessaloom.compress(data, level=None, format="auto") -> bytes
    tessaloom.decompress(data, max_output_size=None) -> bytes
    tessaloom.decompress_into(data, out) -> int
    tessaloom.open(file, mode="rb", level=None, threads=None, format="auto") -> binary file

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
from ._file import TessaloomFile, open  # noqa: E402


def compress(data, level=None, format="auto") -> bytes:
    """The .tsl frame of ``data`` (any buffer of bytes) at ``level`` (1
    fastest to 9 smallest; None the default, 5): the bytes the tessaloom
    program writes at that level with that ``--format``.  ``format`` is
    "auto" (FASTQ blocks when the data starts with a whole FASTQ record,
    else as "raw"), "fastq" (blocks cut at records, 8 MiB) or "raw" (blocks
    of 1 MiB, each coded by the level's choice)."""
    return _core.frame_compress(data, level, format)


def decompress(data, max_output_size=None) -> bytes:
    """The contents of a .tsl stream: one or more frames, each complete and
    every check holding.  ``max_output_size`` refuses, before anything is
    allocated, a stream whose frames announce more.  Raises tessaloom.Error
    naming the block and the byte offset of its record."""
    return _core.frame_decompress(data, max_output_size=max_output_size)


def decompress_into(data, out) -> int:
    """Decodes a .tsl stream into ``out``, a writable buffer of bytes at
    least as long as its contents, and returns their length."""
    return _core.frame_decompress_into(data, out)


__all__ = ["Error", "__version__", "compress", "decompress", "decompress_into", "open", "TessaloomFile",
           "rans16", "range", "rans8"]
