#!/usr/bin/env python3
"""Write a Dask array to a Zarr store through the tessaloom codec, read it
back, and check that every value came back.

    # a local cluster of worker processes, a generated array of quality-like values
    python3 examples/dask_zarr.py out.zarr
    # a file's bytes as the array, the arithmetic codec, order 1
    python3 examples/dask_zarr.py --input reads.fastq --codec range --flags 1 out.zarr
    # an existing cluster: its scheduler's address
    python3 examples/dask_zarr.py --scheduler tcp://10.0.0.5:8786 /shared/out.zarr

Each chunk is coded on a worker (zarr calls the codec there) and read back
there; the store must be visible to every worker.  The store's metadata
names the codec by its id, "tessaloom", which numcodecs resolves through
the package's entry point, so a worker needs no import to read it.
"""
import argparse
import os
import sys


def default_workers():
    """The processors this process may run on (its affinity mask where the
    system has one), not every processor of the machine."""
    if hasattr(os, "sched_getaffinity"):
        return max(1, len(os.sched_getaffinity(0)))
    return os.cpu_count() or 1


def source_array(args):
    """The array to store: a file's bytes (uint8), or generated values."""
    import dask.array as da
    import numpy as np

    if args.input:
        data = np.memmap(args.input, dtype=np.uint8, mode="r")
        return da.from_array(data, chunks=args.chunks[0])
    # Quality-like values: a skewed alphabet of a few dozen symbols, which the
    # rANS and arithmetic codecs shrink to about half.
    rs = da.random.RandomState(7)
    values = 33 + rs.poisson(lam=8.0, size=tuple(args.shape), chunks=tuple(args.chunks))
    return values.clip(33, 74).astype(np.uint8)


def run(args, codec):
    import dask.array as da
    import zarr

    a = source_array(args)
    z = zarr.open(args.store, mode="w", shape=a.shape, chunks=a.chunksize, dtype=a.dtype,
                  compressor=codec)
    da.store(a, z, lock=False)
    back = da.from_zarr(args.store)
    same = bool((back == a).all().compute())
    stored = zarr.open(args.store, mode="r")
    print(f"{args.store}: {a.nbytes} bytes in {stored.nchunks} chunks, stored {stored.nbytes_stored} "
          f"({stored.nbytes_stored / max(1, a.nbytes):.3f}) with {codec!r}; read back "
          f"{'identical' if same else 'DIFFERENT'}")
    return 0 if same else 1


def dims(text):
    """A shape given as comma-separated positive numbers: 2000,1500."""
    try:
        values = [int(v) for v in text.split(",")]
    except ValueError:
        values = []
    if not values or min(values) < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a shape such as 2000,1500")
    return values


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("store", help="the Zarr store (a folder) to write")
    p.add_argument("--input", help="a file whose bytes are the array (default: generated values)")
    p.add_argument("--shape", type=dims, default=[2000, 1500],
                   help="generated array's shape (default 2000,1500)")
    p.add_argument("--chunks", type=dims, default=[500, 500],
                   help="chunk shape (default 500,500; one number with --input)")
    p.add_argument("--codec", default="rans16", help="rans16, range, rans8 or frame (default rans16)")
    p.add_argument("--flags", type=lambda s: int(s, 0), default=0, help="the codec's flags word")
    p.add_argument("--level", type=int, help="frame codec's level, 1 to 9")
    p.add_argument("--scheduler", help="address of an existing cluster's scheduler")
    p.add_argument("--workers", type=int, default=default_workers(),
                   help="worker processes of the local cluster (default: the processors usable)")
    args = p.parse_args(argv)
    if not args.input and len(args.shape) != len(args.chunks):
        p.error("--shape and --chunks need as many numbers")

    from distributed import Client, LocalCluster

    from tessaloom.numcodecs import Tessaloom

    try:  # before any worker starts
        codec = Tessaloom(args.codec, flags=args.flags, level=args.level)
    except (TypeError, ValueError) as e:
        p.error(str(e))
    if args.scheduler:
        with Client(args.scheduler):
            return run(args, codec)
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster):
        return run(args, codec)


if __name__ == "__main__":
    sys.exit(main())
