"""uncompress_into: decoding into the caller's writable buffer, its errors,
and many threads decoding at once (the GIL is released while they run)."""
import array
import concurrent.futures

import numpy as np
import pytest

import tessaloom
from tessaloom import range as ac
from tessaloom import rans8, rans16

# (module, flags or order, the flag words' NOSIZE bit)
CODECS = [(rans16, 0), (rans16, rans16.ORDER1 | rans16.WIDE32), (rans16, 0xC5),
          (rans16, rans16.STRIPE | rans16.stripes(3) | rans16.ORDER1), (rans16, rans16.CAT),
          (ac, 0), (ac, ac.ORDER1 | ac.RLE), (ac, ac.STRIPE | ac.stripes(2) | ac.ORDER1),
          (rans8, 0), (rans8, 1)]


def ids(case):
    mod, f = case
    return f"{mod.__name__.split('.')[-1]}-{f:#x}"


def writable_kinds(n):
    """Fresh writable buffers of n bytes, each with a view to read back."""
    b = bytearray(n)
    yield b, b
    b = bytearray(n)
    yield memoryview(b), b
    a = np.zeros(n, dtype=np.uint8)
    yield a, a
    a = array.array("B", bytes(n))
    yield a, a
    # A contiguous window of a larger buffer: nothing outside it may change.
    big = bytearray(b"\xAA" * (n + 16))
    yield memoryview(big)[8:8 + n], big


def compress(mod, f, data):
    return mod.compress(data, order=f) if mod is rans8 else mod.compress(data, f)


@pytest.mark.parametrize("case", CODECS, ids=[ids(c) for c in CODECS])
def test_decodes_into_every_writable_kind(inputs, case):
    mod, f = case
    for name, data in inputs.items():
        if mod is rans8 and f == 1 and len(data) < 4:
            continue
        stream = compress(mod, f, data)
        for slack in (0, 5):
            for out, back in writable_kinds(len(data) + slack):
                assert mod.uncompress_into(stream, out) == len(data), name
                if isinstance(back, bytearray) and len(back) == len(data) + slack + 16:
                    assert bytes(back[8:8 + len(data)]) == data
                    assert back[:8] == b"\xAA" * 8 and back[8 + len(data) + slack:] == b"\xAA" * 8
                else:
                    assert bytes(back[:len(data)]) == data, (name, type(out))


@pytest.mark.parametrize("case", CODECS, ids=[ids(c) for c in CODECS])
def test_too_small_buffers_are_refused_before_decoding(inputs, case):
    mod, f = case
    data = inputs["quals"]
    stream = compress(mod, f, data)
    for cap in (0, 1, len(data) - 1):
        out = bytearray(b"\x55" * cap)
        with pytest.raises(tessaloom.Error, match=f"out holds {cap} bytes, the stream decodes to {len(data)}"):
            mod.uncompress_into(stream, out)
        assert out == b"\x55" * cap  # nothing written


def test_a_stream_without_its_length_fills_out_exactly(inputs):
    # Such a stream decodes at len(out); whether another length is caught
    # is the codec's affair (the stream does not say), so the refusal is
    # shown on a stream that can give no bytes at all: its flags byte alone.
    data = inputs["text"]
    for mod, flags in ((rans16, rans16.NOSIZE | rans16.ORDER1), (ac, ac.NOSIZE | ac.ORDER1)):
        stream = mod.compress(data, flags)
        out = bytearray(len(data))
        assert mod.uncompress_into(stream, out) == len(data) and out == data
        with pytest.raises(tessaloom.Error, match="len\\(out\\)"):
            mod.uncompress_into(stream[:1], bytearray(len(data)))


@pytest.mark.parametrize("mod", [rans16, ac, rans8], ids=["rans16", "range", "rans8"])
def test_unusable_buffers_are_refused(mod):
    stream = compress(mod, 0, b"abcdefgh" * 100)
    cases = [(b"\x00" * 1000, TypeError, "read-only"),
             (memoryview(bytearray(1000)).toreadonly(), TypeError, "read-only"),
             (np.zeros(1000, dtype=np.uint8)[::-1], TypeError, "C-contiguous"),
             (np.zeros(1000, dtype=np.int16), TypeError, "unsigned bytes"),
             ("x" * 1000, TypeError, "buffer"), (None, TypeError, "buffer")]
    frozen = np.zeros(1000, dtype=np.uint8)
    frozen.flags.writeable = False
    cases.append((frozen, TypeError, "read-only"))
    for out, error, words in cases:
        with pytest.raises(error, match=words):
            mod.uncompress_into(stream, out)
    # Decoding a buffer into itself, or into part of itself.
    shared = bytearray(stream) + bytearray(2000)
    with pytest.raises(ValueError, match="overlap"):
        mod.uncompress_into(shared, memoryview(shared)[len(stream) - 1:])


@pytest.mark.parametrize("mod", [rans16, ac, rans8], ids=["rans16", "range", "rans8"])
def test_damaged_streams_raise_and_stay_in_out(inputs, mod):
    data = inputs["quals"]
    stream = compress(mod, 1, data)
    for cut in (1, 2, len(stream) // 2, len(stream) - 1):
        big = bytearray(len(data) + 64)
        with pytest.raises(tessaloom.Error):
            mod.uncompress_into(stream[:cut], memoryview(big)[:len(data)])
        assert big[len(data):] == bytes(64)
    with pytest.raises(tessaloom.Error):
        mod.uncompress_into(b"", bytearray(10))


def test_threads_decode_into_their_own_buffers(inputs):
    data = inputs["quals"] * 8
    cases = [(rans16, 0x05), (rans16, 0xC5), (ac, ac.ORDER1), (rans8, 1)]
    streams = [(mod, compress(mod, f, data)) for mod, f in cases] * 8
    outs = [np.empty(len(data), dtype=np.uint8) for _ in streams]

    def work(i):
        mod, stream = streams[i]
        return mod.uncompress_into(stream, outs[i])

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert list(pool.map(work, range(len(streams)))) == [len(data)] * len(streams)
    for out in outs:
        assert out.tobytes() == data
