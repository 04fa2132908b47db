"""The format of a written frame ("auto", "fastq", "raw"): tessaloom.compress
and tessaloom.open write what `tessaloom -c --format` writes, the frame
decodes back, and any other format is refused."""
import random
import subprocess

import pytest

import tessaloom
from conftest import REPO

PROGRAM = REPO / "build" / "release" / "tools" / "tessaloom" / "tessaloom"
FORMATS = ["auto", "fastq", "raw"]


def fastq_text(records=400, seed=3):
    """Records of reads of varied lengths: FASTQ from its first byte."""
    rng = random.Random(seed)
    out = []
    for i in range(records):
        n = rng.randrange(40, 160)
        bases = "".join(rng.choice("ACGT") for _ in range(n))
        quals = "".join(rng.choice("#+,-.5:?FFFF") for _ in range(n))
        out.append(f"@read{seed}.{i} len={n}\n{bases}\n+\n{quals}\n")
    return "".join(out).encode()


@pytest.fixture(scope="module")
def program():
    if not PROGRAM.exists():
        pytest.skip(f"{PROGRAM} is not built")
    return str(PROGRAM)


def codecs(frame):
    """The codec byte of each block record of a one-frame stream."""
    pos, found = 16, []
    while pos + 24 <= len(frame) and frame[pos] == ord("B"):
        found.append(frame[pos + 1])
        pos += 24 + int.from_bytes(frame[pos + 12:pos + 16], "little")
    return found


@pytest.mark.parametrize("level", [None, 1, 9])
@pytest.mark.parametrize("fmt", FORMATS)
def test_compress_and_open_write_the_programs_frame(tmp_path, program, fmt, level):
    data = fastq_text()
    args = [program, "-c", f"--format={fmt}"] + ([f"-{level}"] if level else [])
    expected = subprocess.run(args, input=data, capture_output=True, check=True).stdout
    assert tessaloom.compress(data, level, fmt) == expected
    for threads in (1, 3):
        path = tmp_path / f"x{threads}.tsl"
        with tessaloom.open(path, "wb", level=level, threads=threads, format=fmt) as f:
            for at in range(0, len(data), 7001):
                f.write(data[at:at + 7001])
        assert path.read_bytes() == expected, threads
        with tessaloom.open(path) as f:
            assert f.read() == data
    assert tessaloom.decompress(expected) == data


def test_the_formats_choose_their_blocks():
    data = fastq_text()
    frames = {fmt: tessaloom.compress(data, format=fmt) for fmt in FORMATS}
    assert frames["auto"] == frames["fastq"] == tessaloom.compress(data)
    assert codecs(frames["fastq"]) == [3]
    assert 3 not in codecs(frames["raw"]) and len(frames["fastq"]) < len(frames["raw"])
    # Input that does not start with a record: "auto" is "raw".
    prose = b"a line of prose, no read\n" + data
    assert tessaloom.compress(prose) == tessaloom.compress(prose, format="raw")


def test_the_frame_numcodecs_codec_takes_chunks_as_raw():
    numcodecs = pytest.importorskip("tessaloom.numcodecs")
    data = fastq_text(100)
    assert numcodecs.Tessaloom("frame", level=5).encode(data) == tessaloom.compress(data, 5, "raw")


@pytest.mark.parametrize("fmt", ["FASTQ", "", "fasta", None, 1, b"raw"])
def test_other_formats_are_refused(tmp_path, fmt):
    with pytest.raises(ValueError, match="format must be 'auto', 'fastq' or 'raw'"):
        tessaloom.compress(b"@r\nA\n+\nI\n", format=fmt)
    path = tmp_path / "never.tsl"
    with pytest.raises(ValueError, match="format must be"):
        tessaloom.open(path, "wb", format=fmt)
    assert not path.exists()


def test_format_applies_to_writing_only(tmp_path):
    path = tmp_path / "x.tsl"
    path.write_bytes(tessaloom.compress(b"abc"))
    with pytest.raises(ValueError, match="writing only"):
        tessaloom.open(path, "rb", format="raw")


def test_a_frame_of_many_short_blocks_comes_out_whole():
    # A record, then a line that starts none, over and over: each is a
    # block of its own in a FASTQ frame, whose records then outweigh the
    # bytes, past tessaloom_frame_bound; compress() grows its room.
    data = b"@a\nA\n+\nI\n" + b"x\n@a\nA\n+\nI\n" * 3000
    for fmt in ("auto", "fastq"):
        frame = tessaloom.compress(data, format=fmt)
        assert tessaloom.decompress(frame) == data
        assert frame == tessaloom.compress(data, 5, fmt)
