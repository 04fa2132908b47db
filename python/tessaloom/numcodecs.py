"""The tessaloom codecs as a numcodecs codec, for Zarr stores and anything
else that takes one.

    >>> import zarr
    >>> from tessaloom.numcodecs import Tessaloom
    >>> z = zarr.open("x.zarr", mode="w", shape=(1000,), chunks=(100,), dtype="u2",
    ...               compressor=Tessaloom("rans16", flags=Tessaloom.ORDER1))

Importing this module registers the codec under the id "tessaloom"; the
package also names it in the "numcodecs.codecs" entry point group, so a
process that opens an existing store finds it by that id without importing
anything first.

Each chunk becomes one stream of the codec chosen, with its length stored
in it (so a NOSIZE flags word is refused): "rans16", "range" and "rans8"
streams as their modules write them, or a .tsl frame ("frame", at `level`)
as tessaloom.compress(format="raw") writes it, which the tessaloom program
reads.  The frame codec takes every chunk as raw bytes: a chunk of an array
is no FASTQ text, and "raw" keeps a chunk's frame from depending on whether
its first bytes happen to read as a FASTQ record.
"""
from typing import Any, Dict, Optional

import numpy as np
from numcodecs import register_codec
from numcodecs.abc import Codec
from numcodecs.compat import ensure_contiguous_ndarray

from . import _core
from . import range as _range
from . import rans8 as _rans8
from . import rans16 as _rans16

__all__ = ["Tessaloom"]

# Levels a frame takes: 1 fastest to 9 smallest; None the default.
_MIN_LEVEL, _MAX_LEVEL = _core.MIN_LEVEL, _core.MAX_LEVEL


def _compress_frame(data, flags, level):
    return _core.frame_compress(data, level, "raw")


def _decompress_frame(data):
    return _core.frame_decompress(data)


def _decompress_frame_into(data, out):
    return _core.frame_decompress_into(data, out)


def _rans8_compress(data, flags, level):
    return _rans8.compress(data, flags)


# codec name -> (compress(data, flags, level), uncompress(data),
# uncompress_into(data, out), ORDER1 bit or 0).  An order-1 model needs a
# few bytes of context (4 for the rANS codecs); a chunk shorter than that is
# coded at order 0, which the stream records, so it decodes the same way.
_CODECS = {
    "rans16": (lambda d, f, _: _rans16.compress(d, f), _rans16.uncompress, _rans16.uncompress_into,
               _rans16.ORDER1),
    "range": (lambda d, f, _: _range.compress(d, f), _range.uncompress, _range.uncompress_into,
              _range.ORDER1),
    "rans8": (_rans8_compress, _rans8.uncompress, _rans8.uncompress_into, 1),
    "frame": (_compress_frame, _decompress_frame, _decompress_frame_into, 0),
}
_SHORTEST_ORDER1 = 4


def _check_config(codec, flags, level):
    """Raises ValueError (or TypeError for a value of the wrong type) with a
    short message for a configuration the codec cannot use."""
    if not isinstance(codec, str) or codec not in _CODECS:
        raise ValueError(f"tessaloom: codec must be one of {', '.join(_CODECS)}, not {codec!r}")
    if isinstance(flags, bool) or not isinstance(flags, (int, np.integer)):
        raise TypeError(f"tessaloom: flags must be an int, not {type(flags).__name__}")
    if level is not None and (isinstance(level, bool) or not isinstance(level, (int, np.integer))):
        raise TypeError(f"tessaloom: level must be an int or None, not {type(level).__name__}")
    if codec == "frame":
        if flags != 0:
            raise ValueError("tessaloom: the frame codec takes a level, not flags")
        if level is not None and not _MIN_LEVEL <= level <= _MAX_LEVEL:
            raise ValueError(f"tessaloom: level must be {_MIN_LEVEL} to {_MAX_LEVEL}, not {level}")
        return
    if level is not None:
        raise ValueError(f"tessaloom: level applies to the frame codec only, not {codec}")
    if codec == "rans8":
        if flags not in (0, 1):
            raise ValueError(f"tessaloom: rans8 flags must be 0 or 1 (ORDER1), not {flags}")
        return
    # The codec's own check of the flags word: bits it does not define,
    # orders other than 0 and 1.
    mod = _rans16 if codec == "rans16" else _range
    try:
        mod.compress_bound(0, int(flags))
    except _core.Error as e:
        raise ValueError(f"tessaloom: {e}") from None
    if flags & mod.NOSIZE:
        raise ValueError("tessaloom: NOSIZE is refused: a chunk's stream must store its length")


def _as_bytes(buf):
    """A flat uint8 view of any contiguous buffer or array, no copy."""
    return ensure_contiguous_ndarray(buf).view(np.uint8)


class Tessaloom(Codec):
    """A numcodecs codec over the tessaloom codecs.

    codec:  "rans16" (default), "range", "rans8" or "frame"
    flags:  the codec's flags word (tessaloom.rans16 / tessaloom.range
            constants; 0 or 1 for rans8, its order); 0 for "frame"
    level:  "frame" only: 1 (fastest) to 9 (smallest), None the default
    """

    codec_id = "tessaloom"
    ORDER1 = _rans16.ORDER1

    def __init__(self, codec: str = "rans16", flags: int = 0, level: Optional[int] = None):
        _check_config(codec, flags, level)
        self.codec = codec
        self.flags = int(flags)
        self.level = None if level is None else int(level)
        self._compress, self._uncompress, self._uncompress_into, self._order1 = _CODECS[codec]

    def encode(self, buf) -> bytes:
        data = _as_bytes(buf)
        flags = self.flags
        if flags & self._order1 and len(data) < _SHORTEST_ORDER1:
            flags &= ~self._order1
        return self._compress(data, flags, self.level)

    def decode(self, buf, out=None):
        data = _as_bytes(buf)
        if out is None:
            return self._uncompress(data)
        dest = _as_bytes(out)
        n = self._uncompress_into(data, dest)
        if n != dest.nbytes:
            raise ValueError(f"tessaloom: the chunk decodes to {n} bytes, out holds {dest.nbytes}")
        return out

    def get_config(self) -> Dict[str, Any]:
        return {"id": self.codec_id, "codec": self.codec, "flags": self.flags, "level": self.level}

    @classmethod
    def from_config(cls, config: Dict[str, Any]) -> "Tessaloom":
        config = dict(config)
        config.pop("id", None)
        unknown = set(config) - {"codec", "flags", "level"}
        if unknown:
            raise ValueError(f"tessaloom: unknown config keys {', '.join(sorted(unknown))}")
        return cls(**config)

    def __repr__(self) -> str:
        level = "" if self.level is None else f", level={self.level}"
        return f"Tessaloom(codec={self.codec!r}, flags={self.flags:#x}{level})"


register_codec(Tessaloom)
