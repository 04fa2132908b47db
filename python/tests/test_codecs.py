"""Round trips, buffer kinds, errors and threads of the Python binding."""
import array
import concurrent.futures
import itertools

import numpy as np
import pytest

import tessaloom
from tessaloom import range as ac
from tessaloom import rans8, rans16

R16_FLAGS = [0, rans16.ORDER1, rans16.WIDE32, rans16.ORDER1 | rans16.WIDE32,
             rans16.RLE | rans16.PACK | rans16.ORDER1 | rans16.WIDE32, rans16.CAT,
             rans16.STRIPE | rans16.stripes(4) | rans16.ORDER1,
             rans16.STRIPE | rans16.stripes(3) | rans16.STRIPE_O1_ONLY | rans16.ORDER1,
             rans16.AUTO_WIDE32 | rans16.ORDER1, rans16.PACK, rans16.RLE]
RANGE_FLAGS = [0, ac.ORDER1, ac.RLE, ac.RLE | ac.ORDER1, ac.PACK | ac.ORDER1, ac.CAT,
               ac.STRIPE | ac.stripes(2) | ac.ORDER1]


def buffer_kinds(data: bytes):
    yield bytes(data)
    yield bytearray(data)
    yield memoryview(data)
    yield np.frombuffer(data, dtype=np.uint8)
    yield array.array("B", data)
    # A contiguous slice of a larger buffer, not starting at its beginning.
    yield memoryview(b"pad" + data + b"pad")[3:3 + len(data)]


def test_version_is_the_library_version():
    assert tessaloom.__version__.count(".") == 2
    assert tessaloom._core.version() == "tessaloom " + tessaloom.__version__


def test_error_is_a_value_error():
    assert issubclass(tessaloom.Error, ValueError)


@pytest.mark.parametrize("flags", R16_FLAGS)
def test_rans16_round_trips(inputs, flags):
    for name, data in inputs.items():
        stream = rans16.compress(data, flags)
        assert isinstance(stream, bytes)
        assert len(stream) <= rans16.compress_bound(len(data), flags)
        assert rans16.uncompress(stream) == data, name


@pytest.mark.parametrize("flags", RANGE_FLAGS)
def test_range_round_trips(inputs, flags):
    for name, data in inputs.items():
        stream = ac.compress(data, flags)
        assert len(stream) <= ac.compress_bound(len(data), flags)
        assert ac.uncompress(stream) == data, name


@pytest.mark.parametrize("order", [0, 1])
def test_rans8_round_trips(inputs, order):
    for name, data in inputs.items():
        if order == 1 and len(data) < 4:
            continue
        assert rans8.uncompress(rans8.compress(data, order=order)) == data, name


def test_every_buffer_kind_gives_the_same_stream(inputs):
    data = inputs["quals"]
    want16 = rans16.compress(data, rans16.ORDER1 | rans16.WIDE32)
    want_ac = ac.compress(data, ac.ORDER1)
    want8 = rans8.compress(data, 1)
    for buf in buffer_kinds(data):
        assert rans16.compress(buf, rans16.ORDER1 | rans16.WIDE32) == want16, type(buf)
        assert ac.compress(buf, ac.ORDER1) == want_ac, type(buf)
        assert rans8.compress(buf, 1) == want8, type(buf)
    for buf in buffer_kinds(want16):
        assert rans16.uncompress(buf) == data
    for buf in buffer_kinds(want8):
        assert rans8.uncompress(buf) == data


@pytest.mark.parametrize("bad", [np.zeros(8, dtype=np.int16), np.zeros(8, dtype=np.int8),
                                 np.zeros(8, dtype=np.float32), np.zeros(16, dtype=np.uint8)[::2],
                                 "text", 12, None, [1, 2, 3], array.array("I", [1, 2])])
def test_wrong_types_are_refused(bad):
    for call in (rans16.compress, rans16.uncompress, ac.compress, ac.uncompress, rans8.compress,
                 rans8.uncompress):
        with pytest.raises(TypeError):
            call(bad)


def test_streams_without_a_length_need_size(inputs):
    data = inputs["text"]
    for mod, flags in ((rans16, rans16.NOSIZE | rans16.ORDER1), (ac, ac.NOSIZE | ac.ORDER1)):
        stream = mod.compress(data, flags)
        with pytest.raises(tessaloom.Error, match="size="):
            mod.uncompress(stream)
        assert mod.uncompress(stream, size=len(data)) == data
        # A stored-length stream decodes with any size at least its length.
        stream = mod.compress(data, 1)
        assert mod.uncompress(stream, size=len(data) + 10) == data
        with pytest.raises(tessaloom.Error):
            mod.uncompress(stream, size=len(data) - 1)
    with pytest.raises(ValueError):
        rans16.uncompress(b"\x00\x01", size=-1)


def test_max_output_size_refuses_longer_streams(inputs):
    data = inputs["text"]
    cases = [(rans16, rans16.compress(data, rans16.ORDER1)), (ac, ac.compress(data, ac.ORDER1)),
             (rans8, rans8.compress(data, 1))]
    for mod, stream in cases:
        assert mod.uncompress(stream, max_output_size=len(data)) == data
        with pytest.raises(tessaloom.Error, match="max_output_size"):
            mod.uncompress(stream, max_output_size=len(data) - 1)
        with pytest.raises(ValueError):
            mod.uncompress(stream, max_output_size=-1)
    # Nine valid bytes announcing 4 GiB of one packed value, and a NOSIZE
    # stream whose caller length is over the limit.
    with pytest.raises(tessaloom.Error, match="max_output_size"):
        rans16.uncompress(bytes.fromhex("808fffffff7f014100"), max_output_size=1 << 20)
    stream = rans16.compress(data, rans16.NOSIZE)
    with pytest.raises(tessaloom.Error, match="max_output_size"):
        rans16.uncompress(stream, size=len(data), max_output_size=len(data) - 1)
    assert rans16.uncompress(stream, size=len(data), max_output_size=len(data)) == data


def test_empty_and_hostile_streams_raise(inputs):
    hostile = [b"", b"\x00", bytes.fromhex("008f808080000000000000000000"),
               bytes.fromhex("0087ffffff7e") + bytes(range(20))]
    for mod in (rans16, ac, rans8):
        for s in hostile:
            with pytest.raises(tessaloom.Error):
                mod.uncompress(s)


def test_truncated_streams_raise(inputs):
    data = inputs["quals"]
    cases = [(rans16, rans16.compress(data, rans16.ORDER1 | rans16.WIDE32)),
             (rans16, rans16.compress(data, 0)), (ac, ac.compress(data, ac.ORDER1)),
             (rans8, rans8.compress(data, 1))]
    for mod, stream in cases:
        for cut in (1, 2, len(stream) // 2, len(stream) - 1):
            with pytest.raises(tessaloom.Error):
                mod.uncompress(stream[:cut])


def test_flags_the_codec_refuses_raise():
    with pytest.raises(tessaloom.Error):
        ac.compress(b"abcdef", 0x04)  # the external coder is not built in
    with pytest.raises(ValueError):
        rans16.stripes(0)
    with pytest.raises(ValueError):
        ac.stripes(256)


def test_set_cpu_keeps_streams(inputs):
    data = inputs["quals"] * 4
    flags = rans16.ORDER1 | rans16.WIDE32
    want = rans16.compress(data, flags)
    try:
        rans16.set_cpu(0)
        assert rans16.compress(data, flags) == want
        assert rans16.uncompress(want) == data
    finally:
        rans16.set_cpu(0xFFFF)


def test_threads_give_the_same_results(inputs):
    data = inputs["quals"] * 8
    jobs = list(itertools.product([0, 1, 5, 0xC5], range(4)))
    want = {f: rans16.compress(data, f) for f, _ in jobs}

    def work(job):
        f, _ = job
        s = rans16.compress(data, f)
        return f, s, rans16.uncompress(s)

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for f, s, back in pool.map(work, jobs):
            assert s == want[f]
            assert back == data


@pytest.mark.parametrize("flags", [0, 1, 4, 5, 0x45, 0xC5, 0x89 | (2 << 8)])
def test_rans16_streams_equal_the_c_library(clib, inputs, flags):
    for name, data in inputs.items():
        assert rans16.compress(data, flags) == clib("rans16_compress", data, flags), name


@pytest.mark.parametrize("flags", [0, 1, 0x41, 0xC1, 0x09 | (3 << 8)])
def test_range_streams_equal_the_c_library(clib, inputs, flags):
    for name, data in inputs.items():
        assert ac.compress(data, flags) == clib("range_compress", data, flags), name


def test_rans8_streams_equal_the_c_library(clib, inputs):
    for name, data in inputs.items():
        for order in (0, 1):
            if order == 1 and len(data) < 4:
                continue
            assert rans8.compress(data, order) == clib("rans8_compress", data, order), name
