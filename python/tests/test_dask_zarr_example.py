"""The Dask-to-Zarr example, run small: on a local cluster of its own and on
an existing one named by its scheduler's address; the store it leaves is
read here through numcodecs."""
import importlib.util

import pytest

from conftest import REPO

pytest.importorskip("distributed")
zarr = pytest.importorskip("zarr")


def load_example():
    found = importlib.util.spec_from_file_location("dask_zarr", REPO / "examples" / "dask_zarr.py")
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def check_store(path, codec):
    z = zarr.open(str(path), mode="r")
    assert z.compressor.get_config()["codec"] == codec
    values = z[...]
    # The generated values, whole: each chunk decoded, none left at zero.
    assert values.shape == (300, 200) and values.min() >= 33 and values.max() <= 74
    assert z.nbytes_stored < values.nbytes


def test_local_cluster(tmp_path, capsys):
    ex = load_example()
    store = tmp_path / "a.zarr"
    assert ex.main(["--workers", "2", "--shape", "300,200", "--chunks", "128,64", "--codec", "range",
                    "--flags", "1", str(store)]) == 0
    assert "read back identical" in capsys.readouterr().out
    check_store(store, "range")


def test_existing_cluster_by_address(tmp_path, capsys):
    from distributed import LocalCluster

    ex = load_example()
    store = tmp_path / "b.zarr"
    with LocalCluster(n_workers=1, threads_per_worker=2, processes=True, dashboard_address=None) as cluster:
        assert ex.main(["--scheduler", cluster.scheduler_address, "--shape", "300,200", "--chunks",
                        "100,100", "--flags", "0x05", str(store)]) == 0
    assert "read back identical" in capsys.readouterr().out
    check_store(store, "rans16")


def test_bad_codec_is_refused_before_any_worker(tmp_path, capsys):
    ex = load_example()
    with pytest.raises(SystemExit) as e:
        ex.main(["--codec", "zstd", str(tmp_path / "c.zarr")])
    assert e.value.code == 2 and "codec must be one of" in capsys.readouterr().err
    assert not (tmp_path / "c.zarr").exists()


def test_default_workers_are_the_processors_this_process_may_use():
    # A child confined to one processor: the default is 1, whatever the
    # machine has.
    import os
    import subprocess
    import sys
    if not hasattr(os, "sched_setaffinity"):
        pytest.skip("no affinity mask here")
    code = ("import os, importlib.util, sys; os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]}); "
            "found = importlib.util.spec_from_file_location('ex', sys.argv[1]); "
            "m = importlib.util.module_from_spec(found); found.loader.exec_module(m); "
            "print(m.default_workers())")
    run = subprocess.run([sys.executable, "-c", code, str(REPO / "examples" / "dask_zarr.py")],
                         capture_output=True, text=True, check=True)
    assert run.stdout.strip() == "1"
