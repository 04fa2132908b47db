#!/usr/bin/env python3
"""Compress or decompress a large file's blocks in parallel on a Dask cluster.

The output is the record file of `rans16_bench` block mode, byte for byte:
each block of up to 1,062,928 input bytes becomes a 4-byte little-endian
stream length followed by one 4x16 stream (order 1 is dropped for a last
block shorter than 4 bytes, as the program does).  Decompression reads such
a file back.  The codec work runs on the cluster's workers; this process
reads the record index, hands out (offset, length) pairs, and writes the
results in order, keeping at most --window blocks in flight.

    # a local cluster of worker processes
    python3 examples/dask_compress.py -o 0x05 big.fastq big.rec
    python3 examples/dask_compress.py -d big.rec big.fastq.out
    # an existing cluster: its scheduler's address
    python3 examples/dask_compress.py --scheduler tcp://10.0.0.5:8786 big.fastq big.rec

Workers read the input themselves by offset, so on a real cluster the input
path must be visible to every worker (a shared file system); with
--scatter this process reads the blocks and ships them instead.
"""
import argparse
import os
import struct
import sys
from collections import deque

BLOCK_SIZE = 1062928


def read_at(path, offset, length):
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read(length)
    if len(data) != length:
        raise OSError(f"{path}: short read at offset {offset}")
    return data


def compress_block(data_or_path, offset, length, flags):
    import tessaloom.rans16 as r
    data = data_or_path if isinstance(data_or_path, bytes) else read_at(data_or_path, offset, length)
    stream = r.compress(data, flags)
    return struct.pack("<I", len(stream)) + stream


def uncompress_block(data_or_path, offset, length):
    import tessaloom.rans16 as r
    data = data_or_path if isinstance(data_or_path, bytes) else read_at(data_or_path, offset, length)
    return r.uncompress(data)


def compress_jobs(path, flags):
    size = os.path.getsize(path)
    for offset in range(0, size, BLOCK_SIZE):
        n = min(BLOCK_SIZE, size - offset)
        # Order 1 needs at least 4 bytes; only a last block can be shorter.
        yield offset, n, (flags & ~1) if n < 4 else flags


def record_index(path):
    """(offset, length) of every stream of a record file."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        pos = 0
        while pos < size:
            head = f.read(4)
            if len(head) < 4:
                raise ValueError(f"{path}: truncated record length at offset {pos}")
            (m,) = struct.unpack("<I", head)
            if pos + 4 + m > size:
                raise ValueError(f"{path}: truncated record at offset {pos}")
            yield pos + 4, m
            f.seek(m, os.SEEK_CUR)
            pos += 4 + m


def run(client, args):
    if args.decode:
        jobs = ((off, m) for off, m in record_index(args.input))
        submit = lambda job: client.submit(
            uncompress_block, read_at(args.input, *job) if args.scatter else args.input, *job,
            pure=False)
    else:
        jobs = compress_jobs(args.input, args.flags)
        submit = lambda job: client.submit(
            compress_block, read_at(args.input, job[0], job[1]) if args.scatter else args.input,
            *job, pure=False)
    tmp = args.output + ".part"
    try:
        with open(tmp, "wb") as out:
            pending = deque()
            for job in jobs:
                pending.append(submit(job))
                if len(pending) >= args.window:
                    out.write(pending.popleft().result())
            while pending:
                out.write(pending.popleft().result())
        os.replace(tmp, args.output)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("-d", "--decode", action="store_true", help="decompress a record file")
    p.add_argument("-o", "--flags", type=lambda s: int(s, 0), default=0,
                   help="4x16 flags word (e.g. 0x05), as rans16_bench -o")
    p.add_argument("--scheduler", help="address of an existing cluster's scheduler")
    p.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                   help="worker processes of the local cluster (without --scheduler)")
    p.add_argument("--window", type=int, default=0, help="blocks in flight (default 4 per worker)")
    p.add_argument("--scatter", action="store_true",
                   help="read blocks here and send them (workers need not see the input)")
    args = p.parse_args(argv)
    if os.path.realpath(args.input) == os.path.realpath(args.output):
        p.error("input and output name the same file")

    from distributed import Client, LocalCluster

    if args.scheduler:
        with Client(args.scheduler) as client:
            args.window = args.window or 4 * max(1, len(client.scheduler_info()["workers"]))
            run(client, args)
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            args.window = args.window or 4 * args.workers
            run(client, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
