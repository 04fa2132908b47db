"""rans16.uncompress_batch: the same results and refusals as one call per stream."""
import numpy as np
import pytest

import tessaloom
from tessaloom import rans16

FLAGS = [0, rans16.ORDER1, rans16.WIDE32, rans16.ORDER1 | rans16.WIDE32, rans16.CAT,
         rans16.RLE | rans16.PACK | rans16.ORDER1 | rans16.WIDE32,
         rans16.STRIPE | rans16.stripes(4) | rans16.ORDER1]


def blocks():
    rng = np.random.default_rng(7)
    quals = bytes((rng.integers(0, 8, 60000) + 33).astype(np.uint8))
    return [b"", b"A", b"ACGT" * 3000, quals, bytes(range(256)) * 40, b"\0" * 70000]


def test_batch_matches_single_calls_over_flags_and_sizes():
    data = blocks()
    streams = [rans16.compress(d, f) for d in data for f in FLAGS]
    got = rans16.uncompress_batch(streams)
    assert got == [rans16.uncompress(s) for s in streams]
    assert got == [d for d in data for _ in FLAGS]
    # Any sequence of buffers, numpy arrays and memoryviews included.
    mixed = [np.frombuffer(s, dtype=np.uint8) if i % 2 else memoryview(s) for i, s in enumerate(streams)]
    assert tuple(rans16.uncompress_batch(tuple(mixed))) == tuple(got)
    assert rans16.uncompress_batch([]) == []


@pytest.mark.parametrize("why, make, index", [
    ("cut short", lambda s: s[:len(s) // 2], 2),
    ("empty", lambda s: b"", 0),
    ("no stored length", lambda s: rans16.compress(b"ACGT" * 100, rans16.NOSIZE), 1),
])
def test_a_bad_stream_is_named_by_its_index(why, make, index):
    good = [rans16.compress(d, rans16.ORDER1 | rans16.WIDE32) for d in blocks()[2:]]
    streams = list(good)
    streams[index] = make(good[index])
    with pytest.raises(tessaloom.Error, match=f"stream {index}:") as e:
        rans16.uncompress_batch(streams)
    assert len(str(e.value)) < 120, why


def test_max_output_size_bounds_every_stream_before_allocating():
    # 9 bytes announcing 4 GiB of one symbol: refused by the bound, not decoded.
    bomb = bytes.fromhex("808fffffff7f014100")
    small = rans16.compress(b"x" * 1000)
    assert rans16.uncompress_batch([small], max_output_size=1000) == [b"x" * 1000]
    with pytest.raises(tessaloom.Error, match="stream 1: decoded length .* exceeds max_output_size=1000"):
        rans16.uncompress_batch([small, bomb], max_output_size=1000)
    with pytest.raises(tessaloom.Error, match="stream 0: .*exceeds"):
        rans16.uncompress_batch([small], max_output_size=999)


def test_arguments_are_checked():
    with pytest.raises(TypeError):
        rans16.uncompress_batch([rans16.compress(b"abc"), "not bytes"])
    with pytest.raises(TypeError):
        rans16.uncompress_batch(None)
