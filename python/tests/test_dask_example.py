"""The Dask example writes rans16_bench's block-mode record file, byte for
byte, and reads it back."""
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
    assert ex.main(["--workers", "2", "-o", flags, str(src), str(got)]) == 0
    assert got.read_bytes() == want.read_bytes()
    assert ex.main(["--workers", "2", "--scatter", "-d", str(want), str(back)]) == 0
    assert back.read_bytes() == data


def test_record_index_refuses_a_cut_file(tmp_path):
    ex = load_example()
    cut = tmp_path / "cut.rec"
    cut.write_bytes(b"\x10\x00\x00\x00abc")
    with pytest.raises(ValueError, match="truncated"):
        list(ex.record_index(str(cut)))
