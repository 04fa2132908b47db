"""The Dask example: .tsl streams that the tessaloom program and
tessaloom.decompress read, and that it reads back whoever wrote them; and
with --records rans16_bench's block-mode record file, byte for byte."""
import importlib.util
import subprocess

import pytest

from conftest import REPO, corpus_dir

pytest.importorskip("distributed")


def load_example():
    spec = importlib.util.spec_from_file_location("dask_compress", REPO / "examples" / "dask_compress.py")
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


@pytest.mark.parametrize("flags", ["0x05", "0xC5"])
def test_dask_example_matches_the_program(tmp_path, rans16_bench, flags):
    sample = corpus_dir() / "derived" / "fq_ERR127302_qual_lines_nl.txt"
    if not sample.exists():
        pytest.skip(f"corpus sample {sample} missing")
    # Three full blocks and a short last one, so order-1 clearing and block
    # boundaries are exercised.
    src = tmp_path / "in.bin"
    data = sample.read_bytes()
    data = (data * (1 + 3 * 1062928 // len(data)))[: 3 * 1062928 + 3]
    src.write_bytes(data)
    want = tmp_path / "want.rec"
    subprocess.run([rans16_bench, "-o", flags, str(src), str(want)], check=True,
                   stderr=subprocess.DEVNULL)
    ex = load_example()
    got = tmp_path / "got.rec"
    back = tmp_path / "back.bin"
    assert ex.main(["--workers", "2", "--records", "-o", flags, str(src), str(got)]) == 0
    assert got.read_bytes() == want.read_bytes()
    assert ex.main(["--workers", "2", "--records", "--scatter", "-d", str(want), str(back)]) == 0
    assert back.read_bytes() == data


def test_record_index_refuses_a_cut_file(tmp_path):
    ex = load_example()
    cut = tmp_path / "cut.rec"
    cut.write_bytes(b"\x10\x00\x00\x00abc")
    with pytest.raises(ValueError, match="truncated"):
        list(ex.record_index(str(cut)))


def fastq_like(n):
    sample = corpus_dir() / "derived" / "fq_ERR127302_qual_lines_nl.txt"
    base = sample.read_bytes() if sample.exists() else b"@r1\nACGTNACGT\n+\nFFFF:FF,F\n" * 999
    return (base * (1 + n // len(base)))[:n]


@pytest.fixture(scope="module")
def program():
    path = REPO / "build" / "release" / "tools" / "tessaloom" / "tessaloom"
    return str(path) if path.exists() else None


def test_tsl_written_in_pieces_is_one_stream(tmp_path, program):
    import tessaloom
    # Three pieces and a short fourth: four frames, concatenated.
    data = fastq_like(3 * 65536 + 1000)
    src, tsl, back = tmp_path / "in.fq", tmp_path / "in.fq.tsl", tmp_path / "back.fq"
    src.write_bytes(data)
    ex = load_example()
    assert ex.main(["--workers", "2", "--piece-size", "65536", "-l", "3", str(src), str(tsl)]) == 0
    stream = tsl.read_bytes()
    assert len(list(ex.frame_index(str(tsl)))) == 4
    assert tessaloom.decompress(stream) == data
    # Each frame is what tessaloom.compress writes for its piece.
    assert stream == b"".join(tessaloom.compress(data[i:i + 65536], 3) for i in range(0, len(data), 65536))
    if program:
        run = subprocess.run([program, "-d", "-c", str(tsl)], capture_output=True, check=True)
        assert run.stdout == data
    assert ex.main(["--workers", "2", "--scatter", "-d", str(tsl), str(back)]) == 0
    assert back.read_bytes() == data


def test_tsl_written_by_the_program_or_the_package_is_read_back(tmp_path, program):
    import tessaloom
    data = fastq_like(300000)
    ex = load_example()
    streams = {"package": tessaloom.compress(data[:100000]) + tessaloom.compress(data[100000:], 1)}
    if program:
        run = subprocess.run([program, "-c", "-B", "64K"], input=data, capture_output=True, check=True)
        streams["program"] = run.stdout
    for name, stream in streams.items():
        tsl, back = tmp_path / f"{name}.tsl", tmp_path / f"{name}.out"
        tsl.write_bytes(stream)
        assert ex.main(["--workers", "1", "-d", str(tsl), str(back)]) == 0
        assert back.read_bytes() == data, name


@pytest.mark.parametrize("cut,message", [(0, "empty"), (10, "truncated"), (57, "truncated"),
                                         (-1, "truncated")])
def test_frame_index_refuses_a_cut_stream(tmp_path, cut, message):
    import tessaloom
    stream = tessaloom.compress(fastq_like(5000))
    path = tmp_path / "cut.tsl"
    path.write_bytes(stream[:cut])
    with pytest.raises(ValueError, match=message):
        list(load_example().frame_index(str(path)))


def test_frame_index_refuses_a_foreign_file(tmp_path):
    path = tmp_path / "x.tsl"
    path.write_bytes(b"PK\x03\x04" + bytes(40))
    with pytest.raises(ValueError, match="not a tessaloom stream"):
        list(load_example().frame_index(str(path)))
