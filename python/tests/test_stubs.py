"""The stubs, read by a type checker as a user's code would be: every buffer
kind the codecs take (numpy arrays included) passes on the oldest and the
newest supported Python, and what they refuse is flagged.  Skipped without
mypy (Debian: python3-mypy)."""
import importlib.util
import subprocess
import sys

import pytest

USER_CODE = '''
import array
import numpy as np
import tessaloom.range as ac
import tessaloom.rans8 as r8
import tessaloom.rans16 as r16
a = np.zeros(10, dtype=np.uint8)
s: bytes = r16.compress(a, r16.ORDER1)
s = r16.compress(memoryview(b"x")) + ac.compress(bytearray(b"x"), ac.ORDER1)
s = r8.compress(array.array("B", b"x"), 1)
n: int = r16.uncompress_into(s, a) + ac.uncompress_into(s, bytearray(10))
n = r8.uncompress_into(a, memoryview(bytearray(10)))
r16.compress("text")  # error
r16.uncompress_into(s, 5)  # error
ac.compress(b"x", "1")  # error
import pathlib
import tessaloom
frame: bytes = tessaloom.compress(a, 5) + tessaloom.compress(bytearray(b"x"))
back: bytes = tessaloom.decompress(frame, max_output_size=10)
n = tessaloom.decompress_into(frame, a)
with tessaloom.open(pathlib.Path("x.tsl"), "wb", level=3, threads=2) as w:
    n = w.write(memoryview(b"abc"))
with tessaloom.open("x.tsl") as f:
    line: bytes = f.readline()
    for line in f:
        pass
    n = f.readinto(bytearray(5)) + f.readinto(a)
    back = f.read(3) + f.read1() + f.peek()
tessaloom.compress(b"x", level="5")  # error
tessaloom.open("x.tsl").read("5")  # error
'''
USER_CODE_ZARR = '''
import numpy as np
from tessaloom.numcodecs import Tessaloom
c = Tessaloom("rans16", flags=Tessaloom.ORDER1)
s: bytes = c.encode(np.zeros(4, dtype=np.uint16))
c.decode(s, out=np.zeros(4, dtype=np.uint16))
Tessaloom("frame", level=3).get_config()["id"]
Tessaloom("frame", level="3")  # error
'''


@pytest.mark.parametrize("version", ["3.9", "3.12"])
@pytest.mark.parametrize("code", ["codecs", "numcodecs"])
def test_stubs_accept_every_buffer_kind(tmp_path, version, code):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed")
    USER_CODE = globals()["USER_CODE" if code == "codecs" else "USER_CODE_ZARR"]
    (tmp_path / "user.py").write_text(USER_CODE)
    run = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--python-version", version,
                          "--no-error-summary", "user.py"], cwd=tmp_path, capture_output=True, text=True)
    flagged = sorted(int(line.split(":")[1]) for line in run.stdout.splitlines() if ": error:" in line)
    want = [i + 1 for i, line in enumerate(USER_CODE.splitlines()) if line.endswith("# error")]
    assert flagged == want, run.stdout + run.stderr
