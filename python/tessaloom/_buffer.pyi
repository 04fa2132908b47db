# The buffers the codecs take.  _typeshed's aliases cover bytes, bytearray,
# memoryview, array.array, mmap and every class that declares the buffer
# protocol (__buffer__) to type checkers.  numpy declares it on ndarray only
# in its newer stubs, so an array is also accepted by what every numpy
# version's stubs give it: __array_interface__.  (The codecs themselves take
# any C-contiguous buffer of unsigned bytes, on every Python.)
from typing import Any, Protocol, Union

from _typeshed import ReadableBuffer as _StdReadable
from _typeshed import WriteableBuffer as _StdWritable

class _NumpyArray(Protocol):
    @property
    def __array_interface__(self) -> Any: ...

ReadableBuffer = Union[_StdReadable, _NumpyArray]
WritableBuffer = Union[_StdWritable, _NumpyArray]
