"""tessaloom.compress/decompress/decompress_into: the .tsl frame in one
call, the same bytes as the tessaloom program writes, damage refused with
the block named, and the frame numcodecs codec."""
import subprocess

import numpy as np
import pytest

import tessaloom
from conftest import REPO, sample_inputs

PROGRAM = REPO / "build" / "release" / "tools" / "tessaloom" / "tessaloom"


def big_input():
    """Three and a half blocks of the default 1 MiB: several blocks per frame."""
    base = b"".join(sample_inputs().values())
    return (base * (1 + (7 << 19) // len(base)))[:7 << 19]


@pytest.fixture(scope="module")
def program():
    if not PROGRAM.exists():
        pytest.skip(f"{PROGRAM} is not built")
    return str(PROGRAM)


@pytest.mark.parametrize("level", [None, 1, 5, 9])
def test_round_trip(inputs, level):
    for name, data in list(inputs.items()) + [("big", big_input())]:
        stream = tessaloom.compress(data, level)
        assert tessaloom.decompress(stream) == data, name
        out = bytearray(len(data) + 3)
        assert tessaloom.decompress_into(stream, out) == len(data), name
        assert out[:len(data)] == data and out[len(data):] == b"\0\0\0", name


def test_the_default_level_is_5_and_levels_differ():
    data = big_input()
    assert tessaloom.compress(data) == tessaloom.compress(data, 5)
    assert len({tessaloom.compress(data, lv) for lv in (1, 9)}) == 2


def test_empty_input_is_the_40_byte_empty_frame():
    stream = tessaloom.compress(b"")
    assert len(stream) == 40 and tessaloom.decompress(stream) == b""


def test_concatenated_frames_decode_to_the_concatenation(inputs):
    parts = [inputs["text"], b"", inputs["noise"], inputs["quals"]]
    stream = b"".join(tessaloom.compress(p, 3) for p in parts)
    assert tessaloom.decompress(stream) == b"".join(parts)


@pytest.mark.parametrize("level", [1, 5, 9])
def test_the_program_writes_the_same_frame_and_reads_ours(tmp_path, program, level):
    data = big_input()
    run = subprocess.run([program, f"-{level}", "-c"], input=data, capture_output=True, check=True)
    assert run.stdout == tessaloom.compress(data, level)
    back = subprocess.run([program, "-d", "-c"], input=tessaloom.compress(data, level), capture_output=True,
                          check=True)
    assert back.stdout == data


def damaged(stream, block):
    """The stream with one byte of block `block`'s coded bytes flipped."""
    pos, index = 16, 0
    while True:
        coded = int.from_bytes(stream[pos + 12:pos + 16], "little")
        if index == block:
            s = bytearray(stream)
            s[pos + 24 + coded // 2] ^= 0x10
            return bytes(s)
        pos += 24 + coded
        index += 1


@pytest.mark.parametrize("block", [0, 2])
def test_damage_is_refused_with_the_block_named(block):
    stream = damaged(tessaloom.compress(big_input()), block)
    with pytest.raises(tessaloom.Error, match=f"block {block}"):
        tessaloom.decompress(stream)
    with pytest.raises(tessaloom.Error, match=f"block {block}"):
        tessaloom.decompress_into(stream, bytearray(7 << 19))


@pytest.mark.parametrize("cut", [0, 5, 16, 100, -24, -1])
def test_cut_or_foreign_streams_are_refused(cut):
    stream = tessaloom.compress(big_input())
    for bad in (stream[:cut], b"\x1f\x8b\x08" + stream[3:]):
        with pytest.raises(tessaloom.Error):
            tessaloom.decompress(bad)


def test_trailing_bytes_are_refused():
    with pytest.raises(tessaloom.Error):
        tessaloom.decompress(tessaloom.compress(b"abc") + b"\0")


def test_max_output_size_and_a_short_out_are_refused_before_decoding():
    stream = tessaloom.compress(b"x" * 5000)
    assert tessaloom.decompress(stream, max_output_size=5000) == b"x" * 5000
    with pytest.raises(tessaloom.Error, match="max_output_size"):
        tessaloom.decompress(stream, max_output_size=4999)
    out = bytearray(4999)
    with pytest.raises(tessaloom.Error, match="out holds 4999"):
        tessaloom.decompress_into(stream, out)
    assert out == bytearray(4999)


@pytest.mark.parametrize("level,exc", [(0, ValueError), (10, ValueError), (-1, ValueError),
                                       ("5", TypeError), (5.0, TypeError)])
def test_bad_levels_are_refused(level, exc):
    with pytest.raises(exc, match="level"):
        tessaloom.compress(b"abc", level)


def test_buffers_of_every_kind():
    a = np.frombuffer(big_input()[:100000], dtype=np.uint8)
    stream = tessaloom.compress(a)
    assert tessaloom.compress(memoryview(a.tobytes())) == stream == tessaloom.compress(bytearray(a))
    out = np.zeros_like(a)
    assert tessaloom.decompress_into(stream, out) == a.size and np.array_equal(out, a)
    with pytest.raises(TypeError):
        tessaloom.decompress_into(stream, bytes(a.size))


def test_numcodecs_frame_codec():
    numcodecs = pytest.importorskip("numcodecs")
    from tessaloom.numcodecs import Tessaloom
    codec = numcodecs.get_codec({"id": "tessaloom", "codec": "frame", "level": 7})
    a = np.arange(300000, dtype=np.uint32).reshape(600, 500)
    stream = codec.encode(a)
    assert stream == tessaloom.compress(a.tobytes(), 7)
    assert bytes(codec.decode(stream)) == a.tobytes()
    out = np.empty_like(a)
    assert codec.decode(stream, out=out) is out and np.array_equal(out, a)
    assert Tessaloom("frame").encode(a) == tessaloom.compress(a.tobytes())


def test_every_flipped_bit_is_refused_or_harmless():
    # Every header, record and block is checked, so a flipped bit is
    # refused, except one that the coded stream's decoder ignores: then the
    # bytes decoded are the original ones.  Through the one-shot call and
    # the file object alike; positions from a fixed seed.
    import io
    import random
    data = big_input()[:300000]
    stream = tessaloom.compress(data, 9)
    rng = random.Random(3)
    for pos in sorted(rng.sample(range(len(stream)), 150)) + [0, 4, 8, 12, 16, len(stream) - 1]:
        bad = bytearray(stream)
        bad[pos] ^= 1 << rng.randrange(8)
        for decode in (tessaloom.decompress, lambda s: tessaloom.open(io.BytesIO(s)).read()):
            try:
                got = decode(bytes(bad))
            except tessaloom.Error:
                continue
            assert got == data, pos
