import sys
from typing import Union

if sys.version_info >= (3, 12):
    from collections.abc import Buffer as ReadableBuffer
else:
    ReadableBuffer = Union[bytes, bytearray, memoryview]
