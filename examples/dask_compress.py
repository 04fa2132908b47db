#!/usr/bin/env python3
"""Compress or decompress a large file in parallel on a Dask cluster.

The output is a .tsl stream, which `tessaloom -d` reads: the input is cut
into pieces of --piece-size bytes (8 MiB: eight of the frame's 1 MiB
blocks), each piece becomes one frame (tessaloom.compress at --level) on a
worker, and the frames are written one after the other, which is a valid
stream whose contents are the pieces in order.  Decompression walks the
frame headers and records of a .tsl stream (reading no coded bytes), hands
each frame to a worker (tessaloom.decompress, which checks every block) and
writes the results in order.  A stream written by the tessaloom program is
one frame, so it decodes on one worker; the streams written here decode on
as many as they have frames.  This process keeps at most --window pieces in
flight.

    # a local cluster of worker processes
    python3 examples/dask_compress.py big.fastq big.fastq.tsl
    python3 examples/dask_compress.py -d big.fastq.tsl big.fastq.out
    # an existing cluster: its scheduler's address
    python3 examples/dask_compress.py --scheduler tcp://10.0.0.5:8786 big.fastq big.tsl

At small sizes one process is faster: starting a cluster and moving pieces
between processes costs more than the coding saves below some hundreds of
megabytes, and on one machine `tessaloom -T N` or tessaloom.open(path,
threads=N) codes on N threads with no transfers at all.

Workers read the input themselves by offset, so on a real cluster the input
path must be visible to every worker (a shared file system); with
--scatter this process reads the pieces and ships them instead.  With
--records the output is instead the record file of `rans16_bench` block
mode, byte for byte (a 4-byte little-endian length and one 4x16 stream per
block of up to 1,062,928 bytes, coded with -o FLAGS), and -d reads one.
"""
import argparse
import os
import struct
import sys
from collections import deque

RECORD_BLOCK_SIZE = 1062928
PIECE_SIZE = 8 << 20

# The frame's layout, as far as walking it needs: a 16-byte file header
# starting with MAGIC, 24-byte block records (tag "B", coded size at bytes
# 12..15) each followed by its coded bytes, and a 24-byte end record (tag
# "E").  The checks are left to tessaloom.decompress on the worker.
MAGIC = b"\x89TSL"
HEADER_SIZE = 16
RECORD_SIZE = 24  # block and end records alike


def default_workers():
    """The processors this process may run on (its affinity mask where the
    system has one), not every processor of the machine."""
    if hasattr(os, "sched_getaffinity"):
        return max(1, len(os.sched_getaffinity(0)))
    return os.cpu_count() or 1


def read_at(path, offset, length):
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read(length)
    if len(data) != length:
        raise OSError(f"{path}: short read at offset {offset}")
    return data


def piece(data_or_path, offset, length):
    return data_or_path if isinstance(data_or_path, bytes) else read_at(data_or_path, offset, length)


def compress_frame(data_or_path, offset, length, level):
    import tessaloom
    return tessaloom.compress(piece(data_or_path, offset, length), level)


def decompress_frame(data_or_path, offset, length):
    import tessaloom
    return tessaloom.decompress(piece(data_or_path, offset, length))


def compress_record(data_or_path, offset, length, flags):
    import tessaloom.rans16 as r
    stream = r.compress(piece(data_or_path, offset, length), flags)
    return struct.pack("<I", len(stream)) + stream


def uncompress_record(data_or_path, offset, length):
    import tessaloom.rans16 as r
    return r.uncompress(piece(data_or_path, offset, length))


def pieces(path, size):
    total = os.path.getsize(path)
    for offset in range(0, total, size):
        yield offset, min(size, total - offset)


def frame_index(path):
    """(offset, length) of every frame of a .tsl stream, from its headers and
    records alone."""
    size = os.path.getsize(path)
    if size == 0:
        raise ValueError(f"{path}: empty, not a tessaloom stream")
    with open(path, "rb") as f:
        pos = 0
        while pos < size:
            start = pos
            f.seek(pos)
            if f.read(4) != MAGIC:
                raise ValueError(f"{path}: not a tessaloom stream at offset {pos}")
            pos += HEADER_SIZE
            while True:
                f.seek(pos)
                record = f.read(RECORD_SIZE)
                if len(record) < RECORD_SIZE:
                    raise ValueError(f"{path}: truncated frame at offset {start}")
                pos += RECORD_SIZE
                if record[:1] == b"E":
                    break
                if record[:1] != b"B":
                    raise ValueError(f"{path}: not a block record at offset {pos - RECORD_SIZE}")
                (coded,) = struct.unpack_from("<I", record, 12)
                pos += coded
            if pos > size:
                raise ValueError(f"{path}: truncated frame at offset {start}")
            yield start, pos - start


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


def record_jobs(path, flags):
    for offset, n in pieces(path, RECORD_BLOCK_SIZE):
        # Order 1 needs at least 4 bytes; only a last block can be shorter.
        yield offset, n, (flags & ~1) if n < 4 else flags


def jobs(args):
    """(function, job arguments after the data) for each piece, in order."""
    if args.records:
        if args.decode:
            return uncompress_record, ((off, m) for off, m in record_index(args.input))
        return compress_record, record_jobs(args.input, args.flags)
    if args.decode:
        return decompress_frame, frame_index(args.input)
    return compress_frame, ((off, n, args.level) for off, n in pieces(args.input, args.piece_size))


def run(client, args):
    fn, work = jobs(args)

    def submit(job):
        data = read_at(args.input, job[0], job[1]) if args.scatter else args.input
        return client.submit(fn, data, *job, pure=False)

    tmp = args.output + ".part"
    try:
        with open(tmp, "wb") as out:
            pending = deque()
            for job in work:
                pending.append(submit(job))
                if len(pending) >= args.window:
                    out.write(pending.popleft().result())
            while pending:
                out.write(pending.popleft().result())
            if not args.decode and not args.records and out.tell() == 0:
                # An empty input is still a stream: the empty frame.
                import tessaloom
                out.write(tessaloom.compress(b"", args.level))
        os.replace(tmp, args.output)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("-d", "--decode", action="store_true", help="decompress a .tsl stream (or record file)")
    p.add_argument("-l", "--level", type=int, choices=range(1, 10), metavar="1..9",
                   help="frame level, 1 fastest to 9 smallest (default 5)")
    p.add_argument("--piece-size", type=int, default=PIECE_SIZE,
                   help="bytes coded as one frame on one worker (default 8 MiB)")
    p.add_argument("--records", action="store_true", help="rans16_bench's record file instead of .tsl")
    p.add_argument("-o", "--flags", type=lambda s: int(s, 0), default=0,
                   help="with --records: 4x16 flags word (e.g. 0x05), as rans16_bench -o")
    p.add_argument("--scheduler", help="address of an existing cluster's scheduler")
    p.add_argument("--workers", type=int, default=default_workers(),
                   help="worker processes of the local cluster (default: the processors usable)")
    p.add_argument("--window", type=int, default=0, help="pieces in flight (default 4 per worker)")
    p.add_argument("--scatter", action="store_true",
                   help="read pieces here and send them (workers need not see the input)")
    args = p.parse_args(argv)
    if os.path.realpath(args.input) == os.path.realpath(args.output):
        p.error("input and output name the same file")
    if args.piece_size < 1:
        p.error("--piece-size must be positive")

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
