#!/usr/bin/env python3
"""The Python package against the C library and the tessaloom program, on a
FASTQ-like input (the corpus's FASTQ files, unpacked and repeated to
--size-mb; random bytes when the corpus is missing).  Four comparisons, each
printed as medians of --rounds rounds whose rows are interleaved, so that a
noisy neighbour slows both sides of a ratio alike:

  read    tessaloom.open(path).read() against `tessaloom -d -T1 -c` (to
          /dev/null), one processor; and readinto() a reused buffer, which
          spares the kernel's zeroing of a new result's pages
  write   tessaloom.open(path, "wb").write(data) against `tessaloom -T1 -c`
          of the same file, one processor; the two frames must be identical
  threads rans16.uncompress_into 1 MiB blocks into preallocated buffers, from
          --threads Python threads against one, on that many processors
  zarr    a Zarr array's chunks decoded through the numcodecs codec into a
          preallocated array (get_basic_selection(..., out=)) against the C
          library's rans16_uncompress_into on the same chunk bytes (ctypes,
          into one preallocated array), one processor; and z[...], which
          also pays for a new array's pages

    build/pyvenv/bin/python python/benchmarks/bench_python.py \\
        --program build/release/tools/tessaloom/tessaloom \\
        --clib build/shared/libtessaloom.so [--only read,write] [--cpus 3-10]

Processors are taken from --cpus (default: those this process may use): the
first for the one-processor rows, the first --threads for the threads rows.
"""
import argparse
import concurrent.futures
import ctypes
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import tessaloom
import tessaloom.rans16 as r16

REPO = Path(__file__).resolve().parents[2]
FLAGS = r16.ORDER1 | r16.WIDE32  # the 32-state order-1 codec (0x05), the fastest to decode
BLOCK = 1 << 20


def cpu_list(text):
    cpus = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cpus.extend(range(int(lo), int(hi or lo) + 1))
    return cpus


def processor_name():
    """The model name with its family and model numbers (a virtual machine
    may give only "AMD EPYC"), and the processors the system has."""
    try:
        fields = {}
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
        avx2 = " AVX2" if "avx2" in fields.get("flags", "").split() else ""
        return (f"{fields.get('model name', '?')} (family {fields.get('cpu family', '?')} model "
                f"{fields.get('model', '?')}{avx2}, {os.cpu_count()} processors)")
    except OSError:
        return "unknown processor"


def fastq_like(size):
    corpus = Path(os.environ.get("TESSALOOM_CORPUS_DIR", REPO.parent / "shared" / "corpus")) / "orig"
    parts = [gzip.decompress(p.read_bytes()) for p in sorted(corpus.glob("fastq_*.gz"))]
    base = b"".join(parts) or os.urandom(1 << 20)
    return (base * (1 + size // len(base)))[:size]


def elapsed(fn):
    t = time.perf_counter()
    fn()
    return time.perf_counter() - t


def rounds(rows, n):
    """Runs every row's function once per round, rows interleaved; returns
    each row's median seconds."""
    times = {name: [] for name, _ in rows}
    for _ in range(n):
        for name, fn in rows:
            times[name].append(elapsed(fn))
    return {name: statistics.median(t) for name, t in times.items()}


def report(title, mb, med, ours, theirs, target):
    a, b = mb / med[ours], mb / med[theirs]
    print(f"{title:8s} {ours}: {a:7.0f} MB/s   {theirs}: {b:7.0f} MB/s   ratio {a / b:5.2f}x"
          f"   (target {target})")


def bench_read(args, tmp, data):
    tsl = tmp / "in.tsl"
    tsl.write_bytes(tessaloom.compress(data))

    def ours():
        with tessaloom.open(tsl) as f:
            assert len(f.read()) == len(data)

    room = bytearray(len(data))

    def into():  # the same decoding into a reused buffer: no new pages
        with tessaloom.open(tsl) as f:
            assert f.readinto(room) == len(data)

    def program():
        subprocess.run([args.program, "-d", "-T1", "-c", str(tsl)], stdout=subprocess.DEVNULL, check=True)

    med = rounds([("python", ours), ("program", program), ("readinto", into)], args.rounds)
    report("read", len(data) / 1e6, med, "python", "program", ">= 0.8x")
    report("", len(data) / 1e6, med, "readinto", "program", "none: a reused buffer")


def bench_write(args, tmp, data):
    raw = tmp / "in.raw"
    raw.write_bytes(data)
    ours_out, prog_out = tmp / "py.tsl", tmp / "prog.tsl"

    def ours():
        with tessaloom.open(ours_out, "wb") as f:
            f.write(data)

    def program():
        with open(prog_out, "wb") as out:
            subprocess.run([args.program, "-T1", "-c", str(raw)], stdout=out, check=True)

    med = rounds([("python", ours), ("program", program)], args.rounds)
    same = ours_out.read_bytes() == prog_out.read_bytes()
    report("write", len(data) / 1e6, med, "python", "program", ">= 0.8x")
    print(f"         frames identical: {same}")


def bench_threads(args, data):
    blocks = [data[i:i + BLOCK] for i in range(0, len(data) - BLOCK + 1, BLOCK)][:args.threads * 8]
    streams = [r16.compress(b, FLAGS) for b in blocks]
    outs = [bytearray(BLOCK) for _ in blocks]
    cpus = args.cpus[:args.threads]
    if len(cpus) < args.threads:
        sys.exit(f"--threads {args.threads} needs as many processors in --cpus")
    os.sched_setaffinity(0, cpus)

    busy = []  # processor seconds per wall second of each many-thread round

    def run(pool, track):
        def once():
            t, c = time.perf_counter(), os.times()
            list(pool.map(lambda i: r16.uncompress_into(streams[i], outs[i]), range(len(streams))))
            if track:
                c2 = os.times()
                busy.append((c2.user + c2.system - c.user - c.system) / (time.perf_counter() - t))
        return once

    with concurrent.futures.ThreadPoolExecutor(1) as one, \
            concurrent.futures.ThreadPoolExecutor(args.threads) as many:
        med = rounds([(f"{args.threads} threads", run(many, True)), ("1 thread", run(one, False))], args.rounds)
    os.sched_setaffinity(0, cpus[:1])
    report("threads", len(blocks) * BLOCK / 1e6, med, f"{args.threads} threads", "1 thread",
           f">= {0.75 * args.threads:.0f}x")
    # Processors the threads had, on average: the speed-up cannot exceed
    # it, whatever the binding does, when other work holds the rest.
    print(f"         processors busy per wall second with {args.threads} threads: "
          f"{statistics.median(busy):.1f}")


def bench_zarr(args, data):
    import numpy as np
    import zarr

    from tessaloom.numcodecs import Tessaloom

    lib = ctypes.CDLL(args.clib)
    fn = lib.rans16_uncompress_into
    fn.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
    fn.restype = ctypes.c_void_p
    src = np.frombuffer(data, dtype=np.uint8)
    store = zarr.MemoryStore()
    z = zarr.open(store, mode="w", shape=src.shape, chunks=(BLOCK,), dtype=np.uint8,
                  compressor=Tessaloom("rans16", flags=FLAGS))
    z[...] = src
    keys = sorted((k for k in store if not k.startswith(".")), key=int)
    chunks = [bytes(store[k]) for k in keys]
    out = np.empty_like(src)
    base = out.ctypes.data

    zout = np.empty_like(src)

    def through_zarr():  # into a preallocated array, as the C side
        z.get_basic_selection(Ellipsis, out=zout)

    def fresh_array():  # z[...]: a new array each time, its pages faulted in
        z[...]

    def clib():
        n = ctypes.c_uint32()
        for i, c in enumerate(chunks):
            n.value = BLOCK
            if not fn(c, len(c), base + i * BLOCK, ctypes.byref(n)):
                raise RuntimeError(f"chunk {i} refused")

    clib()
    assert np.array_equal(out, src) and np.array_equal(z[...], src)
    med = rounds([("zarr", through_zarr), ("C library", clib), ("z[...]", fresh_array)], args.rounds)
    report("zarr", len(data) / 1e6, med, "zarr", "C library", ">= 0.9x")
    report("", len(data) / 1e6, med, "z[...]", "C library", "none: a new array each time")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--size-mb", type=int, default=200)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--cpus", type=cpu_list, default=sorted(os.sched_getaffinity(0)))
    p.add_argument("--program", default=str(REPO / "build/release/tools/tessaloom/tessaloom"))
    p.add_argument("--clib", default=str(REPO / "build/shared/libtessaloom.so"))
    p.add_argument("--only", default="read,write,threads,zarr")
    args = p.parse_args()
    only = set(args.only.split(","))
    os.sched_setaffinity(0, args.cpus[:1])
    data = fastq_like(args.size_mb << 20)
    print(f"{processor_name()}; {len(data) / 1e6:.0f} MB FASTQ-like; processors {args.cpus}; "
          f"load average {os.getloadavg()[0]:.1f}; medians of {args.rounds} rounds")
    with tempfile.TemporaryDirectory(prefix="tessaloom-bench-") as tmp:
        if "read" in only:
            bench_read(args, Path(tmp), data)
        if "write" in only:
            bench_write(args, Path(tmp), data)
    if "threads" in only:
        bench_threads(args, data)
    if "zarr" in only:
        bench_zarr(args, data)
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
