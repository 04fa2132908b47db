#!/usr/bin/env python3
"""Speed-up of the codecs from Python threads (the GIL is released while a
codec runs).  Compresses and decompresses the same set of blocks with 1, 2,
4 and 8 threads and prints MB/s and the speed-up over one thread: "enc"
compress, "dec" uncompress (a new bytes object per block), "into"
uncompress_into preallocated buffers (one per block, reused every pass).
Without a file the blocks are 64 KB of random bytes repeated.  The load
average is printed before and after: the speed-up is only as good as the
cores that were free.

    python3 python/benchmarks/bench_threads.py [file] [--flags 0x05] [--codec rans16]
"""
import argparse
import concurrent.futures
import os
import statistics
import time

import tessaloom.range as ac
import tessaloom.rans16 as r


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file", nargs="?")
    p.add_argument("--flags", type=lambda s: int(s, 0), default=0x05)
    p.add_argument("--codec", choices=["rans16", "range"], default="rans16")
    p.add_argument("--blocks", type=int, default=64)
    p.add_argument("--block-size", type=int, default=1 << 20)
    p.add_argument("--passes", type=int, default=5)
    a = p.parse_args()
    mod = r if a.codec == "rans16" else ac
    data = open(a.file, "rb").read() if a.file else os.urandom(1 << 16) * 32
    data = (data * (1 + a.block_size // len(data)))[: a.block_size]
    blocks = [data] * a.blocks
    streams = [mod.compress(b, a.flags) for b in blocks]
    outs = [bytearray(len(data)) for _ in blocks]
    total = len(data) * a.blocks / 1e6
    print(f"{a.codec} flags 0x{a.flags:X}, {a.blocks} blocks of {len(data)} bytes, "
          f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    base = {}
    for threads in (1, 2, 4, 8):
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            row = []
            for name, fn, items in (("enc", lambda b: mod.compress(b, a.flags), blocks),
                                    ("dec", mod.uncompress, streams),
                                    ("into", lambda i: mod.uncompress_into(streams[i], outs[i]),
                                     range(a.blocks))):
                times = []
                for _ in range(a.passes):
                    t = time.perf_counter()
                    list(pool.map(fn, items))
                    times.append(time.perf_counter() - t)
                mbs = total / statistics.median(times)
                base.setdefault(name, mbs)
                row.append(f"{name} {mbs:8.0f} MB/s ({mbs / base[name]:4.2f}x)")
        print(f"{threads} threads: " + "   ".join(row))
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
