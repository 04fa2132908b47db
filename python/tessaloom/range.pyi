from typing import Optional

from ._buffer import ReadableBuffer, WritableBuffer

ORDER1: int
STRIPE: int
NOSIZE: int
CAT: int
RLE: int
PACK: int

def compress(data: ReadableBuffer, flags: int = ...) -> bytes: ...
def uncompress(data: ReadableBuffer, size: Optional[int] = ..., *,
               max_output_size: Optional[int] = ...) -> bytes: ...
def uncompress_into(data: ReadableBuffer, out: WritableBuffer) -> int: ...
def compress_bound(size: int, flags: int = ...) -> int: ...
def stripes(n: int) -> int: ...
