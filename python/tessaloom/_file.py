"""tessaloom.open(): a binary file object over a .tsl stream.

Reading feeds the file's bytes to a decompression context in pieces of
_CHUNK bytes and hands out the decoded bytes; each block is checked before
any of its bytes is given out.  read() of the whole rest is one call into
the binding, which reads the file and decodes it into the result alone.  Writing feeds a compression context and
writes the frame bytes it returns; close() ends the frame.  The contexts
release the GIL while they code, so other threads run meanwhile.
"""
import builtins
import io
import os

from . import _core

__all__ = ["TessaloomFile", "open"]

_CHUNK = 1 << 20  # file bytes read, or frame bytes written, per call
_OUT = 1 << 20  # room given to a context per call (a block at the default size)
_LARGEST_READ = 64 << 20  # read(n): room allocated at once, at most
_MODES = {"rb": "rb", "r": "rb", "wb": "wb", "w": "wb", "xb": "xb", "x": "xb", "ab": "ab", "a": "ab"}


def _stalled():
    # A context that asks for more room, given room, and neither takes nor
    # writes a byte would be called forever: refused instead.
    raise _core.Error("tessaloom: the stream context made no progress")


class TessaloomFile(io.BufferedIOBase):
    """A .tsl stream as a binary file: readable ("rb") or writable ("wb",
    "xb", "ab"), never seekable.  `file` is a file name, a path-like or a
    binary file object (left open by close()).  Reading decodes every frame
    of the stream in turn; appending starts a new frame after those in the
    file.  `level` (1..9, None the default) and `format` ("auto", "fastq"
    or "raw", as tessaloom.compress) apply to writing, `threads` (None: 1)
    to both."""

    def __init__(self, file, mode="rb", *, level=None, threads=None, format="auto"):
        # What close() needs, first: it runs even when this raises.
        # _done: the context is released (IOBase.close() then calls flush()).
        self._ctx, self._fp, self._own, self._failed, self._done = None, None, False, False, False
        if mode not in _MODES:
            raise ValueError(f"tessaloom: invalid mode {mode!r} (rb, wb, xb or ab)")
        self.mode = mode = _MODES[mode]
        self._reading = mode == "rb"
        if self._reading and level is not None:
            raise ValueError("tessaloom: level applies to writing only")
        if self._reading and format != "auto":
            raise ValueError("tessaloom: format applies to writing only")
        if not (isinstance(file, (str, bytes)) or hasattr(file, "__fspath__")
                or hasattr(file, "read" if self._reading else "write")):
            raise TypeError("tessaloom: file must be a name, a path or a binary file object, not "
                            f"{type(file).__name__}")
        # The context before the file: a bad level or thread count leaves no
        # file behind.
        self._ctx = _core.DStream(threads) if self._reading else _core.CStream(level, None, threads, format)
        if isinstance(file, (str, bytes)) or hasattr(file, "__fspath__"):
            self._fp = builtins.open(file, mode)
            self._own = True
            self.name = file if isinstance(file, bytes) else os.fsdecode(file)
        else:
            self._fp = file
            if hasattr(file, "name"):
                self.name = file.name
        self._out = bytearray(_OUT)
        # Reading: stream bytes read and not yet taken (_src[_src_pos:]),
        # decoded bytes not yet handed out (_pend[_pend_pos:]).
        self._src, self._src_pos, self._last, self._eof = b"", 0, False, False
        self._pend, self._pend_pos = b"", 0

    # ------------------------------------------------------------ common
    def readable(self):
        self._check_open()
        return self._reading

    def writable(self):
        self._check_open()
        return not self._reading

    def seekable(self):
        self._check_open()
        return False

    def fileno(self):
        raise io.UnsupportedOperation("a tessaloom stream has no file descriptor of its own")

    def close(self):
        """Ends the frame (writing) and closes the file if it was opened here."""
        if self.closed:
            return
        try:
            if self._ctx is not None and not self._reading and not self._failed:
                self._compress(b"", _core.END)
                if hasattr(self._fp, "flush"):
                    self._fp.flush()
        finally:
            try:
                self._done = True
                if self._ctx is not None:
                    self._ctx.close()
                if self._own:
                    self._fp.close()
            finally:
                super().close()

    def _check_open(self):
        if self.closed:
            raise ValueError("I/O operation on closed file")

    def _check(self, reading):
        self._check_open()
        if reading != self._reading:
            raise io.UnsupportedOperation("not open for " + ("reading" if reading else "writing"))

    # ------------------------------------------------------------ writing
    def _compress(self, data, op):
        view = memoryview(data)
        out = memoryview(self._out)
        try:
            while True:
                status, took, wrote = self._ctx.compress(view, out, op)
                view = view[took:]
                if status == 1 and not (took or wrote):
                    _stalled()
                if wrote:
                    # A file object of the caller's might keep what it is
                    # given: it gets bytes, not a view of the reused room.
                    self._fp.write(out[:wrote] if self._own else bytes(out[:wrote]))
                if status == 0:
                    return
        except BaseException:
            # The frame cannot be ended now: close() only closes.
            self._failed = True
            raise

    def write(self, b):
        self._check(False)
        with memoryview(b) as view:
            if view.nbytes == 0:
                return 0
            with view.cast("B") as flat:
                self._compress(flat, _core.CONTINUE)
                return flat.nbytes

    def flush(self):
        """Writes out everything written so far, as a block of its own, to
        the file (so the frame then differs from one written without it)."""
        self._check_open()
        if not self._reading and not self._done:
            self._compress(b"", _core.FLUSH)
            if hasattr(self._fp, "flush"):
                self._fp.flush()

    # ------------------------------------------------------------ reading
    def _decode_into(self, out):
        """Decodes into `out` (a writable memoryview); returns the count of
        bytes written there, 0 only at the end of the stream."""
        while not self._eof:
            if self._src_pos == len(self._src) and not self._last:
                self._src, self._src_pos = self._fp.read(_CHUNK), 0
                self._last = not self._src
            with memoryview(self._src) as src:
                status, took, wrote = self._ctx.decompress(src[self._src_pos:], out, self._last)
            self._src_pos += took
            if status == 0 and self._last:
                self._eof = True
            if wrote:
                return wrote
            if status == 1 and not took:
                _stalled()
        return 0

    def _bytes_left(self):
        """What the file holds past its position, where it says (0 if not)."""
        try:
            return max(0, os.fstat(self._fp.fileno()).st_size - self._fp.tell())
        except (AttributeError, OSError, ValueError):  # io.UnsupportedOperation among them
            return 0

    def _fill(self):
        """Decodes the next piece into _pend; False at the end of the stream."""
        n = self._decode_into(memoryview(self._out))
        self._pend, self._pend_pos = self._out[:n], 0
        return n > 0

    def _take(self, n):
        """Up to n held decoded bytes (n < 0: all of them)."""
        start = self._pend_pos
        end = len(self._pend) if n < 0 else min(len(self._pend), start + n)
        self._pend_pos = end
        return bytes(self._pend[start:end])

    def readinto(self, b):
        self._check(True)
        with memoryview(b) as view, view.cast("B") as out:
            done = 0
            if self._pend_pos < len(self._pend):
                piece = self._take(out.nbytes)
                out[:len(piece)] = piece
                done = len(piece)
            # Decode straight into the caller's room: no copy.
            while done < out.nbytes:
                n = self._decode_into(out[done:])
                if n == 0:
                    break
                done += n
            return done

    def readinto1(self, b):
        self._check(True)
        with memoryview(b) as view, view.cast("B") as out:
            if self._pend_pos == len(self._pend) and not self._fill():
                return 0
            piece = self._take(out.nbytes)
            out[:len(piece)] = piece
            return len(piece)

    def read(self, size=-1):
        self._check(True)
        if size is None or size < 0:
            if self._eof:
                return self._take(-1)
            # The rest in one call: the file read and decoded in C++, the
            # decoded bytes written once, into the result.
            with memoryview(self._src) as src:
                rest = self._ctx.read_all(self._fp, src[self._src_pos:], self._last,
                                          memoryview(self._pend)[self._pend_pos:], self._bytes_left())
            self._src, self._src_pos, self._last, self._eof = b"", 0, True, True
            self._pend, self._pend_pos = b"", 0
            return rest
        if size > _LARGEST_READ:
            # Room for what is there, not for what was asked: a size past
            # the stream's end allocates no more than the stream holds.
            parts = []
            while size > 0:
                piece = self.read(min(size, _LARGEST_READ))
                if not piece:
                    break
                parts.append(piece)
                size -= len(piece)
            return b"".join(parts)
        buf = bytearray(size)
        n = self.readinto(buf)
        del buf[n:]
        return bytes(buf)

    def read1(self, size=-1):
        self._check(True)
        if self._pend_pos == len(self._pend) and not self._fill():
            return b""
        return self._take(-1 if size is None or size < 0 else size)

    def peek(self, size=0):
        self._check(True)
        if self._pend_pos == len(self._pend) and not self._fill():
            return b""
        return bytes(self._pend[self._pend_pos:])

    def readline(self, size=-1):
        self._check(True)
        limit = -1 if size is None else size
        parts = []
        got = 0
        while limit < 0 or got < limit:
            if self._pend_pos == len(self._pend) and not self._fill():
                break
            end = self._pend.find(b"\n", self._pend_pos)
            want = len(self._pend) - self._pend_pos if end < 0 else end + 1 - self._pend_pos
            if limit >= 0:
                want = min(want, limit - got)
            piece = self._take(want)
            parts.append(piece)
            got += len(piece)
            if piece.endswith(b"\n"):
                break
        return b"".join(parts)

    def __iter__(self):
        self._check(True)
        return self

    def __next__(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line


def open(file, mode="rb", level=None, threads=None, format="auto"):
    """Opens a .tsl stream as a binary file object (see TessaloomFile):
    mode "rb" reads, "wb" writes (truncating), "xb" writes a file that must
    not exist, "ab" appends a new frame to those already in the file.
    Written with the same level, format and any thread count, the file holds
    what tessaloom.compress returns."""
    return TessaloomFile(file, mode, level=level, threads=threads, format=format)
