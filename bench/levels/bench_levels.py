#!/usr/bin/env python3
"""The tessaloom program's levels against the usual file compressors.

    bench/levels/bench_levels.py [--program PATH] [--corpus DIR] [--passes N]
                                 [--levels 1,5,9] [--work DIR]

Sizes: each quality and base stream of the corpus (files whose name holds
"qual", "bases" or "seq", gzip files and the images of a quality plot
aside) compressed on its own by every row.  Speeds: those streams and the corpus FASTQ files (gunzipped into the
work folder) as one concatenated input, compressed and decompressed by every
row, rows interleaved within each pass, the median of the passes.  Times are
the child process's user + system processor time (one thread: tessaloom
-T1, zstd and xz -T1), which a busy shared machine disturbs far less than
elapsed time; process start-up is included for every row alike.

Rows: tessaloom at the given levels, then zstd -3, zstd -19, gzip -6, xz -6
and bzip2 -9 where installed (comparison peers only, run as programs).
Every output is decompressed and compared with its input.  Prints Markdown:
the size table, the speed table and the targets met or missed.  Run it
pinned to one core, e.g. taskset -c 7.
"""
import argparse
import gzip
import os
import resource
import shutil
import statistics
import subprocess
import sys

PEERS = [("zstd -3", ["zstd", "-3", "-T1", "-q", "-c"], ["zstd", "-d", "-q", "-c"]),
         ("zstd -19", ["zstd", "-19", "-T1", "-q", "-c"], ["zstd", "-d", "-q", "-c"]),
         ("gzip -6", ["gzip", "-6", "-c"], ["gzip", "-d", "-c"]),
         ("xz -6", ["xz", "-6", "-T1", "-c"], ["xz", "-d", "-c"]),
         ("bzip2 -9", ["bzip2", "-9", "-c"], ["bzip2", "-d", "-c"])]


def child_seconds(cmd, src, dst):
    """Runs cmd with stdin from src and stdout to dst; its processor time."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(src, "rb") as i, open(dst, "wb") as o:
        subprocess.run(cmd, stdin=i, stdout=o, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build/release/tools/tessaloom/tessaloom"))
    ap.add_argument("--corpus", default=os.path.join(root, "../shared/corpus"))
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--levels", default="1,2,3,4,5,6,7,8,9")
    ap.add_argument("--default-level", type=int, default=5)
    ap.add_argument("--work", default="/tmp/tessaloom_bench_levels")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)

    files = []
    for dirpath, _, names in os.walk(a.corpus):
        files += [os.path.join(dirpath, n) for n in names]
    files.sort(key=os.path.basename)
    # The images named after a quality plot are no quality streams.
    streams = [f for f in files if not f.endswith(".gz") and not os.path.basename(f).startswith("img_")
               and any(k in os.path.basename(f) for k in ("qual", "bases", "seq"))]
    fastq = []
    for f in files:
        if f.endswith((".fastq.gz", ".fq.gz")):
            out = os.path.join(a.work, os.path.basename(f)[:-3])
            with gzip.open(f, "rb") as i, open(out, "wb") as o:
                shutil.copyfileobj(i, o)
            fastq.append(out)
    if not streams:
        sys.exit("no quality or base streams under " + a.corpus)
    speed_input = os.path.join(a.work, "speed_input.bin")
    with open(speed_input, "wb") as o:
        for f in streams + fastq:
            with open(f, "rb") as i:
                shutil.copyfileobj(i, o)

    levels = [int(x) for x in a.levels.split(",")]
    rows = [("tessaloom -%d" % l, [a.program, "-%d" % l, "-T1", "-q", "-c"], [a.program, "-d", "-T1", "-q", "-c"])
            for l in levels]
    rows += [p for p in PEERS if shutil.which(p[1][0])]
    packed = os.path.join(a.work, "packed")
    back = os.path.join(a.work, "back")

    sizes = {}
    for name, enc, dec in rows:
        for f in streams:
            child_seconds(enc, f, packed)
            child_seconds(dec, packed, back)
            if not same_bytes(f, back):
                sys.exit("%s: %s did not round-trip" % (name, f))
            sizes[name, f] = os.path.getsize(packed)

    enc_t = {r[0]: [] for r in rows}
    dec_t = {r[0]: [] for r in rows}
    for _ in range(a.passes):
        for name, enc, dec in rows:
            out = os.path.join(a.work, "speed_" + name.replace(" ", "_"))
            enc_t[name].append(child_seconds(enc, speed_input, out))
            dec_t[name].append(child_seconds(dec, out, back))
            if not same_bytes(speed_input, back):
                sys.exit("%s: the speed input did not round-trip" % name)
    total = os.path.getsize(speed_input)
    enc_mb = {n: total / statistics.median(t) / 1e6 for n, t in enc_t.items()}
    dec_mb = {n: total / statistics.median(t) / 1e6 for n, t in dec_t.items()}
    ratio = {n: total / os.path.getsize(os.path.join(a.work, "speed_" + n.replace(" ", "_"))) for n, _, _ in rows}

    names = [r[0] for r in rows]
    print("Sizes in bytes (smallest in bold):\n")
    print("| file | bytes | " + " | ".join(names) + " |")
    print("|---|---:|" + "---:|" * len(names))
    for f in streams:
        best = min(sizes[n, f] for n in names)
        cells = [("**%d**" if sizes[n, f] == best else "%d") % sizes[n, f] for n in names]
        print("| %s | %d | %s |" % (os.path.basename(f), os.path.getsize(f), " | ".join(cells)))
    print("\nSpeed input: %d bytes (%d streams above and %d FASTQ files); median of %d passes:\n"
          % (total, len(streams), len(fastq), a.passes))
    print("| row | ratio | compress MB/s | decompress MB/s |")
    print("|---|---:|---:|---:|")
    for n in names:
        print("| %s | %.3f | %.1f | %.1f |" % (n, ratio[n], enc_mb[n], dec_mb[n]))

    print("\nTargets:\n")
    print("| target | measured | result |")
    print("|---|---|---|")

    def target(what, measured, ok):
        print("| %s | %s | %s |" % (what, measured, "met" if ok else "MISSED"))

    d = "tessaloom -%d" % a.default_level
    for peer in ("zstd -3", "gzip -6"):
        if d in names and peer in names:
            worse = [os.path.basename(f) for f in streams if sizes[d, f] > sizes[peer, f]]
            target("default no larger than %s on each stream" % peer,
                   "larger on " + ", ".join(worse) if worse else "smaller on all %d" % len(streams), not worse)
    for row, peer, what, goal, table in ((d, "zstd -3", "compression", 2.0, enc_mb),
                                         (d, "zstd -3", "decompression", 0.8, dec_mb),
                                         (d, "gzip -6", "decompression", 3.0, dec_mb),
                                         ("tessaloom -1", "zstd -3", "decompression", 1.0, dec_mb)):
        if row in names and peer in names:
            x = table[row] / table[peer]
            target("%s %s >= %.1fx %s's" % (row, what, goal, peer), "%.2fx" % x, x >= goal)


if __name__ == "__main__":
    main()
