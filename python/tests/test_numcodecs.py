"""The numcodecs codec: round trips of every codec over dtypes and shapes,
decoding into out=, its config through JSON, refusals of bad configs, and a
Zarr store read back by a fresh process that finds the codec by its id."""
import json
import subprocess
import sys

import numpy as np
import pytest

numcodecs = pytest.importorskip("numcodecs")

import tessaloom  # noqa: E402
from tessaloom import range as ac  # noqa: E402
from tessaloom import rans8, rans16  # noqa: E402
from tessaloom.numcodecs import Tessaloom  # noqa: E402

CONFIGS = [dict(codec="rans16"), dict(codec="rans16", flags=rans16.ORDER1 | rans16.WIDE32 | rans16.PACK),
           dict(codec="rans16", flags=rans16.STRIPE | rans16.stripes(4) | rans16.ORDER1),
           dict(codec="range", flags=ac.ORDER1 | ac.RLE), dict(codec="rans8", flags=1),
           dict(codec="rans8"), dict(codec="frame"), dict(codec="frame", level=8)]


def ids(cfg):
    return f"{cfg['codec']}-{cfg.get('flags', 0):#x}-{cfg.get('level')}"


def arrays():
    """Arrays of several dtypes and shapes, the empty and the one-byte among
    them (shorter than an order-1 model's context), one Fortran-ordered."""
    rng = np.random.default_rng(5)
    return {
        "u1-empty": np.zeros(0, dtype=np.uint8),
        "u1-one": np.array([7], dtype=np.uint8),
        "u1-three": np.frombuffer(b"ACG", dtype=np.uint8),
        "u2-ramp": np.arange(5000, dtype=np.uint16),
        "i4-2d": rng.integers(-100, 100, size=(60, 70), dtype=np.int32),
        "f8-3d": np.linspace(0, 1, 2 * 3 * 500).reshape(2, 3, 500),
        "f4-fortran": np.asfortranarray(rng.normal(size=(40, 30)).astype(np.float32)),
        "S5-text": np.array([b"ACGTN", b"NNNNN", b"GATTA"] * 200),
        "bool": rng.random(3000) < 0.1,
    }


ARRAYS = arrays()


@pytest.mark.parametrize("cfg", CONFIGS, ids=ids)
@pytest.mark.parametrize("name", ARRAYS)
def test_round_trip_of_dtypes_and_shapes(cfg, name):
    a = ARRAYS[name]
    codec = Tessaloom(**cfg)
    stream = codec.encode(a)
    raw = a.tobytes(order="A")
    assert bytes(codec.decode(stream)) == raw
    out = np.empty_like(a)
    assert codec.decode(stream, out=out) is out
    assert out.tobytes(order="A") == raw
    # From bytes and memoryview too: any buffer the protocol exports.
    assert bytes(codec.decode(memoryview(codec.encode(raw)))) == raw


@pytest.mark.parametrize("cfg,mod", [(CONFIGS[1], rans16), (CONFIGS[3], ac)], ids=["rans16", "range"])
def test_a_chunk_is_the_codec_modules_own_stream(cfg, mod):
    # A chunk can be read without numcodecs, by the codec's module.
    a = ARRAYS["i4-2d"]
    stream = Tessaloom(**cfg).encode(a)
    assert stream == mod.compress(a.tobytes(), cfg["flags"])
    assert mod.uncompress(stream) == a.tobytes()


def test_rans8_stream_is_the_modules_own():
    a = ARRAYS["u2-ramp"]
    assert Tessaloom("rans8", flags=1).encode(a) == rans8.compress(a.tobytes(), 1)


@pytest.mark.parametrize("shape", [(10,), (12,)])
def test_decode_into_an_out_of_another_size_is_refused(shape):
    codec = Tessaloom("rans16", flags=rans16.ORDER1)
    stream = codec.encode(np.arange(11, dtype=np.uint8))
    out = np.full(shape, 0xEE, dtype=np.uint8)
    with pytest.raises(ValueError):
        codec.decode(stream, out=out)


def test_decode_into_a_read_only_out_is_refused():
    codec = Tessaloom()
    stream = codec.encode(b"abcdef")
    out = np.zeros(6, dtype=np.uint8)
    out.flags.writeable = False
    with pytest.raises((TypeError, ValueError)):
        codec.decode(stream, out=out)


def test_damaged_chunk_raises_tessaloom_error():
    codec = Tessaloom("range", flags=ac.ORDER1)
    stream = bytearray(codec.encode(ARRAYS["f8-3d"]))
    del stream[len(stream) // 2:]
    with pytest.raises(tessaloom.Error):
        codec.decode(bytes(stream))


@pytest.mark.parametrize("cfg", CONFIGS, ids=ids)
def test_config_round_trips_through_json(cfg):
    codec = Tessaloom(**cfg)
    config = json.loads(json.dumps(codec.get_config()))
    assert config["id"] == "tessaloom"
    again = numcodecs.get_codec(config)
    assert isinstance(again, Tessaloom) and again == codec
    assert again.get_config() == codec.get_config()
    a = ARRAYS["u2-ramp"]
    assert again.encode(a) == codec.encode(a)


BAD_CONFIGS = [
    (dict(codec="zstd"), ValueError, "codec must be one of"),
    (dict(codec=None), ValueError, "codec must be one of"),
    (dict(codec="rans16", flags="1"), TypeError, "flags must be an int"),
    (dict(codec="rans16", flags=1 << 40), ValueError, "invalid flags"),
    (dict(codec="rans16", flags=-1), ValueError, "invalid flags"),
    (dict(codec="rans16", flags=2), ValueError, "invalid flags"),  # order 2
    (dict(codec="rans16", flags=rans16.NOSIZE), ValueError, "NOSIZE"),
    (dict(codec="range", flags=0x04), ValueError, "invalid flags"),  # external coder
    (dict(codec="rans8", flags=2), ValueError, "0 or 1"),
    (dict(codec="rans16", level=3), ValueError, "frame codec only"),
    (dict(codec="frame", flags=1), ValueError, "not flags"),
    (dict(codec="frame", level=0), ValueError, "level must be 1 to 9"),
    (dict(codec="frame", level=10), ValueError, "level must be 1 to 9"),
    (dict(codec="frame", level="5"), TypeError, "level must be an int"),
    (dict(codec="rans16", order=1), ValueError, "unknown config keys order"),
]


@pytest.mark.parametrize("cfg,exc,msg", BAD_CONFIGS, ids=[str(c[0]) for c in BAD_CONFIGS])
def test_bad_config_is_refused_with_a_short_message(cfg, exc, msg):
    with pytest.raises(exc, match=msg) as e:
        numcodecs.get_codec({"id": "tessaloom", **cfg})
    text = str(e.value)
    assert text.startswith("tessaloom: ") and len(text) < 100 and "\n" not in text


# A fresh interpreter that imports neither tessaloom nor its numcodecs
# module: zarr must find the codec through the package's entry point.
READER = """
import json, sys, zarr
assert "tessaloom" not in sys.modules
z = zarr.open(sys.argv[1], mode="r")
print(json.dumps([type(z.compressor).__name__, z.compressor.codec, z[...].tolist()]))
"""


@pytest.mark.parametrize("cfg", [CONFIGS[1], CONFIGS[3], CONFIGS[4], CONFIGS[7]], ids=ids)
def test_zarr_store_reopened_in_a_fresh_process_finds_the_codec(tmp_path, cfg):
    zarr = pytest.importorskip("zarr")
    path = str(tmp_path / "store.zarr")
    data = (np.arange(37 * 23, dtype=np.int16).reshape(37, 23) % 91) - 45
    # Chunks that do not divide the shape: edge chunks are partial.
    z = zarr.open(path, mode="w", shape=data.shape, chunks=(10, 8), dtype=data.dtype,
                  compressor=Tessaloom(**cfg))
    z[...] = data
    meta = json.loads((tmp_path / "store.zarr" / ".zarray").read_text())
    assert meta["compressor"] == Tessaloom(**cfg).get_config()
    run = subprocess.run([sys.executable, "-c", READER, path], capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    name, codec, values = json.loads(run.stdout)
    assert (name, codec) == ("Tessaloom", cfg["codec"])
    assert np.array_equal(np.array(values, dtype=np.int16), data)
