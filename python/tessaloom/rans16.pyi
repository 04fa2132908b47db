from typing import Optional

from ._buffer import ReadableBuffer, WritableBuffer

ORDER1: int
WIDE32: int
STRIPE: int
NOSIZE: int
CAT: int
RLE: int
PACK: int
STRIPE_O1_ONLY: int
AUTO_WIDE32: int
CPU_ENC_AVX2: int
CPU_DEC_SSE4: int
CPU_DEC_AVX2: int

def compress(data: ReadableBuffer, flags: int = ...) -> bytes: ...
def uncompress(data: ReadableBuffer, size: Optional[int] = ...) -> bytes: ...
def uncompress_into(data: ReadableBuffer, out: WritableBuffer) -> int: ...
def compress_bound(size: int, flags: int = ...) -> int: ...
def stripes(n: int) -> int: ...
def set_cpu(mask: int) -> None: ...
