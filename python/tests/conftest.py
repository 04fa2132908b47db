"""Shared fixtures: sample inputs, the C library (for byte-for-byte checks)
and the rans16_bench program (for the Dask example), both optional."""
import ctypes
import os
import random
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]

# The tests exercise the installed package.  `python -m pytest` run inside
# python/ puts that folder first on sys.path, and its tessaloom/ (the
# sources, no compiled _core) would shadow the installed one; so the folder
# leaves the path unless an in-place build put an extension there.
_SOURCE = REPO / "python"
if not any((_SOURCE / "tessaloom").glob("_core*.so")) and \
        not any((_SOURCE / "tessaloom").glob("_core*.pyd")):
    sys.path[:] = [p for p in sys.path if Path(p or os.curdir).resolve() != _SOURCE]


def corpus_dir() -> Path:
    return Path(os.environ.get("TESSALOOM_CORPUS_DIR", REPO.parent / "shared" / "corpus"))


def sample_inputs():
    rng = random.Random(7)
    text = (b"the quick brown fox jumps over the lazy dog; " * 300)
    quals = bytes(rng.choice(b"#+,-.5:?FFFFFFFF") for _ in range(70000))
    runs = b"".join(bytes([rng.choice(b"ACGTN")]) * rng.randint(1, 200) for _ in range(400))
    noise = bytes(rng.getrandbits(8) for _ in range(5000))
    return {"empty": b"", "one": b"x", "three": b"abc", "text": text, "quals": quals,
            "runs": runs, "noise": noise}


@pytest.fixture(scope="session")
def inputs():
    return sample_inputs()


@pytest.fixture(scope="session")
def clib():
    """The C library as a shared object (TESSALOOM_C_LIBRARY), or skip."""
    path = os.environ.get("TESSALOOM_C_LIBRARY")
    if not path or not Path(path).exists():
        pytest.skip("TESSALOOM_C_LIBRARY does not name the shared C library")
    lib = ctypes.CDLL(path)
    u8p = ctypes.POINTER(ctypes.c_uint8)
    for name, argtypes in [("rans16_compress", [ctypes.c_char_p, ctypes.c_uint32,
                                                ctypes.POINTER(ctypes.c_uint32), ctypes.c_int]),
                           ("range_compress", [ctypes.c_char_p, ctypes.c_uint32,
                                               ctypes.POINTER(ctypes.c_uint32), ctypes.c_int]),
                           ("rans8_compress", [ctypes.c_char_p, ctypes.c_uint32,
                                               ctypes.POINTER(ctypes.c_uint32), ctypes.c_int])]:
        fn = getattr(lib, name)
        fn.argtypes = argtypes
        fn.restype = u8p
    libc = ctypes.CDLL(None)
    libc.free.argtypes = [ctypes.c_void_p]

    def call(name, data, arg):
        n = ctypes.c_uint32(0)
        p = getattr(lib, name)(data, len(data), ctypes.byref(n), arg)
        if not p:
            return None
        out = ctypes.string_at(p, n.value)
        libc.free(p)
        return out

    return call


@pytest.fixture(scope="session")
def rans16_bench():
    """Path of the rans16_bench program (TESSALOOM_RANS16_BENCH), or skip."""
    path = os.environ.get("TESSALOOM_RANS16_BENCH")
    if not path or not Path(path).exists():
        pytest.skip("TESSALOOM_RANS16_BENCH does not name the rans16_bench program")
    return path
