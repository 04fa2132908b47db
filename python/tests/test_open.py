"""tessaloom.open(): a .tsl stream as a binary file, written and read in
pieces of many sizes, by line, appended to, shared with the tessaloom
program, damaged, and on several threads."""
import io
import random
import subprocess
from pathlib import Path

import pytest

import tessaloom
from conftest import REPO, sample_inputs

PROGRAM = REPO / "build" / "release" / "tools" / "tessaloom" / "tessaloom"


def text_like():
    """Lines of FASTQ-like text, some long, across several 1 MiB blocks,
    ending without a newline."""
    rng = random.Random(11)
    bases = bytes(rng.choice(b"ACGTN") for _ in range(1 << 16))
    lines = []
    for i in range(30000):
        n = rng.choice([0, 1, 60, 100, 151]) if i % 5000 else 300000
        start = rng.randrange(1 << 15)
        lines.append((bases[start:start + 200] * (1 + n // 200))[:n])
    return b"\n".join(lines) + b"\n@tail"


def binary():
    base = b"".join(sample_inputs().values())
    return (base * (1 + (5 << 19) // len(base)))[:(5 << 19) + 17]


DATA = {"text": text_like(), "binary": binary()}
SIZES = [1, 7, 4096, 1 << 20, 3, (1 << 20) + 1, 65536, 0, 100000]


def write_in_pieces(f, data):
    pos, i = 0, 0
    while pos < len(data):
        n = SIZES[i % len(SIZES)]
        assert f.write(data[pos:pos + n]) == len(data[pos:pos + n])
        pos += n
        i += 1


@pytest.fixture(scope="module")
def program():
    if not PROGRAM.exists():
        pytest.skip(f"{PROGRAM} is not built")
    return str(PROGRAM)


@pytest.mark.parametrize("kind", DATA)
def test_round_trip_with_reads_of_many_sizes(tmp_path, kind):
    data = DATA[kind]
    path = tmp_path / "x.tsl"
    with tessaloom.open(path, "wb", level=3) as f:
        write_in_pieces(f, data)
    # The streaming writer's frame is the one-shot call's.
    assert path.read_bytes() == tessaloom.compress(data, 3)
    got, i = [], 0
    with tessaloom.open(str(path)) as f:
        while True:
            n = SIZES[i % len(SIZES)]
            i += 1
            piece = f.read(n) if i % 3 else f.read1(n)
            if n and not piece:
                break
            assert len(piece) <= n
            got.append(piece)
        assert f.read() == b"" and f.read(10) == b""
    assert b"".join(got) == data


@pytest.mark.parametrize("kind", DATA)
def test_readinto_read_whole_and_peek(tmp_path, kind):
    data = DATA[kind]
    path = tmp_path / "x.tsl"
    path.write_bytes(tessaloom.compress(data))
    with tessaloom.open(path) as f:
        assert f.peek()[:5] == data[:5]
        head = bytearray(1000)
        assert f.readinto(head) == 1000 and head == data[:1000]
        mv = memoryview(bytearray((1 << 20) + 5))
        n = f.readinto(mv)
        assert n == len(mv) and mv[:n] == data[1000:1000 + n]
        assert f.read() == data[1000 + n:]
    with tessaloom.open(path) as f:
        assert f.read() == data


@pytest.mark.parametrize("kind", DATA)
def test_readline_and_iteration_match_a_plain_file(tmp_path, kind):
    data = DATA[kind]
    path = tmp_path / "x.tsl"
    path.write_bytes(tessaloom.compress(data))
    with tessaloom.open(path) as f:
        assert list(f) == io.BytesIO(data).readlines()
    with tessaloom.open(path) as f, io.BytesIO(data) as plain:
        for size in [5, 0, 200, -1, 1, 1 << 20, None] * 50:
            assert f.readline(size) == plain.readline(-1 if size is None else size)
    with tessaloom.open(path) as f, io.TextIOWrapper(f, encoding="latin-1") as t, \
            io.TextIOWrapper(io.BytesIO(data), encoding="latin-1") as plain:
        assert t.readlines() == plain.readlines()


def test_append_makes_concatenated_frames(tmp_path, program):
    path = tmp_path / "a.tsl"
    parts = [DATA["text"][:5000], b"", DATA["binary"][:300000]]
    for i, part in enumerate(parts):
        with tessaloom.open(path, "ab" if i else "wb") as f:
            f.write(part)
    assert path.read_bytes() == b"".join(tessaloom.compress(p) for p in parts)
    with tessaloom.open(path) as f:
        assert f.read() == b"".join(parts)
    run = subprocess.run([program, "-d", "-c", str(path)], capture_output=True, check=True)
    assert run.stdout == b"".join(parts)


def test_xb_refuses_an_existing_file(tmp_path):
    path = tmp_path / "x.tsl"
    with tessaloom.open(path, "xb") as f:
        f.write(b"first")
    before = path.read_bytes()
    with pytest.raises(FileExistsError):
        tessaloom.open(path, "xb")
    assert path.read_bytes() == before
    with tessaloom.open(path) as f:
        assert f.read() == b"first"


def test_the_program_reads_our_files_and_we_read_its(tmp_path, program):
    data = DATA["text"]
    ours = tmp_path / "ours.tsl"
    with tessaloom.open(ours, "wb", level=9, threads=3) as f:
        write_in_pieces(f, data)
    run = subprocess.run([program, "-d", "-c", str(ours)], capture_output=True, check=True)
    assert run.stdout == data
    src = tmp_path / "in.txt"
    src.write_bytes(data)
    # Small blocks on several threads, and a second frame after the first.
    subprocess.run([program, "-q", "-B", "4K", "-T", "4", str(src)], check=True)
    theirs = tmp_path / "in.txt.tsl"
    with open(theirs, "ab") as f:
        f.write(subprocess.run([program, "-c"], input=b"more", capture_output=True, check=True).stdout)
    with tessaloom.open(theirs) as f:
        assert f.read() == data + b"more"


@pytest.mark.parametrize("threads", [2, 5])
def test_threads_give_identical_bytes(tmp_path, threads):
    data = DATA["binary"] + DATA["text"]
    one, many = tmp_path / "one.tsl", tmp_path / "many.tsl"
    for path, n in ((one, 1), (many, threads)):
        with tessaloom.open(path, "wb", threads=n) as f:
            write_in_pieces(f, data)
    assert many.read_bytes() == one.read_bytes()
    with tessaloom.open(many, threads=threads) as f:
        assert f.read() == data


def flip_in_block(stream, block):
    pos, index = 16, 0
    while True:
        coded = int.from_bytes(stream[pos + 12:pos + 16], "little")
        if index == block:
            s = bytearray(stream)
            s[pos + 24 + coded // 3] ^= 0x01
            return bytes(s)
        pos += 24 + coded
        index += 1


@pytest.mark.parametrize("threads", [1, 4])
def test_damaged_file_raises_with_the_block_named(tmp_path, threads):
    data = DATA["binary"]
    path = tmp_path / "bad.tsl"
    path.write_bytes(flip_in_block(tessaloom.compress(data), 2))
    with tessaloom.open(path, threads=threads) as f:
        # The blocks before the damaged one are handed out whole.
        assert f.read(2 << 20) == data[:2 << 20]
        with pytest.raises(tessaloom.Error, match=r"block 2 \(record at byte \d+\)"):
            f.read()
        # And the error stays: no later read passes over the damage.
        with pytest.raises(tessaloom.Error, match="block 2"):
            f.read(1)
    with tessaloom.open(path, threads=threads) as f:
        # The whole stream at once: decoded in one piece, the same refusal.
        with pytest.raises(tessaloom.Error, match=r"block 2 \(record at byte \d+\)"):
            f.read()


def test_cut_file_raises(tmp_path):
    path = tmp_path / "cut.tsl"
    path.write_bytes(tessaloom.compress(DATA["binary"])[:-30])
    with tessaloom.open(path) as f, pytest.raises(tessaloom.Error):
        f.read()


def test_flush_writes_out_what_was_written(tmp_path):
    path = tmp_path / "x.tsl"
    with tessaloom.open(path, "wb") as f:
        f.write(b"first part\n")
        f.flush()
        # No end record yet: the bytes so far read back, then the cut.
        with tessaloom.open(path) as r:
            assert r.read(11) == b"first part\n"
            with pytest.raises(tessaloom.Error):
                r.read()
        f.write(b"second")
    with tessaloom.open(path) as r:
        assert r.read() == b"first part\nsecond"


def test_file_objects_are_used_and_left_open():
    data = DATA["text"][:200000]
    raw = io.BytesIO()
    with tessaloom.open(raw, "wb") as f:
        f.write(data)
    assert not raw.closed and raw.getvalue() == tessaloom.compress(data)
    raw.seek(0)
    with tessaloom.open(raw) as f:
        assert f.read() == data
    assert not raw.closed


def test_an_empty_frame_reads_as_nothing(tmp_path):
    path = tmp_path / "e.tsl"
    with tessaloom.open(path, "wb"):
        pass
    assert path.stat().st_size == 40
    with tessaloom.open(path) as f:
        assert f.read() == b"" and f.readline() == b"" and list(f) == []


def test_file_object_properties_and_refusals(tmp_path):
    path = tmp_path / "x.tsl"
    with tessaloom.open(path, "wb") as w:
        assert w.writable() and not w.readable() and not w.seekable()
        assert w.name == str(path) and w.mode == "wb"
        with pytest.raises(io.UnsupportedOperation):
            w.read()
        with pytest.raises(io.UnsupportedOperation):
            w.fileno()
        w.write(memoryview(b"abcdef")[1:4])
    assert w.closed
    with pytest.raises(ValueError):
        w.write(b"x")
    with tessaloom.open(Path(path), "rb") as r:
        assert r.readable() and not r.writable()
        with pytest.raises(io.UnsupportedOperation):
            r.write(b"x")
        with pytest.raises(io.UnsupportedOperation):
            r.seek(0)
        assert r.read() == b"bcd"


@pytest.mark.parametrize("kwargs,exc,match", [
    (dict(mode="rt"), ValueError, "invalid mode"),
    (dict(mode="r+b"), ValueError, "invalid mode"),
    (dict(mode="rb", level=3), ValueError, "writing only"),
    (dict(mode="wb", level=0), ValueError, "level"),
    (dict(mode="wb", level=10), ValueError, "level"),
    (dict(mode="wb", threads=0), ValueError, "threads"),
    (dict(mode="rb", threads=10000), ValueError, "threads"),
])
def test_bad_arguments_are_refused_and_leave_no_file(tmp_path, kwargs, exc, match):
    path = tmp_path / "never.tsl"
    with pytest.raises(exc, match=match):
        tessaloom.open(path, **kwargs)
    assert not path.exists()


def test_a_non_file_is_refused():
    with pytest.raises(TypeError, match="file must be"):
        tessaloom.open(42)


class ReadOnly:
    """A file object with read() alone: no readinto, no fileno, no tell."""

    def __init__(self, data):
        self._f = io.BytesIO(data)

    def read(self, n=-1):
        return self._f.read(min(n, 4096) if n and n > 0 else n)


@pytest.mark.parametrize("first", [0, 5, 1500000])
def test_read_whole_from_any_file_object_and_any_point(tmp_path, first):
    # read() after `first` bytes read otherwise: from a file object with
    # read() alone, and from a file positioned after a header of its own.
    data = DATA["binary"]
    stream = tessaloom.compress(data, 2)
    with tessaloom.open(ReadOnly(stream)) as f:
        assert f.read(first) == data[:first] and f.read() == data[first:]
    path = tmp_path / "embedded"
    path.write_bytes(b"HEADER" + stream)
    with open(path, "rb") as raw:
        assert raw.read(6) == b"HEADER"
        with tessaloom.open(raw, threads=2) as f:
            assert f.read(first) == data[:first] and f.read() == data[first:]


def test_a_read_far_past_the_end_allocates_only_what_is_there(tmp_path):
    # 1 TB asked of a 2.6 MB stream: the answer is the stream, and no
    # terabyte is allocated on the way (MemoryError otherwise).
    data = DATA["binary"]
    path = tmp_path / "x.tsl"
    path.write_bytes(tessaloom.compress(data))
    with tessaloom.open(path) as f:
        assert f.read(7) == data[:7]
        assert f.read(1 << 40) == data[7:]
        assert f.read(1 << 40) == b""
