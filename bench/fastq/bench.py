#!/usr/bin/env python3
"""The FASTQ kind of the tessaloom program against xz, bzip2 and zstd.

    bench/fastq/bench.py [--build build/release] [--runs 5] [--cpu 3] [--level N] [--work DIR]

Inputs: the corpus FASTQ files (decompressed) and synthetic ones made here
(reads sampled at high coverage from a random genome, with errors; the same
in CRLF lines; long reads of varied lengths).  For each: the sizes of
tessaloom at its default level (or --level), xz -9, bzip2 -9 and zstd -19 --long, our
size over the smallest of the three, the share of each stream in our output
(bench_fastq_block), one-thread compression and decompression speeds against
bzip2 -9 and bzip2 -d (whole processes pinned with taskset, the programs'
runs interleaved, medians), and whether the output is the same on 1, 4 and
8 threads.  Prints a Markdown table.
"""
import argparse
import gzip
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

SHORT_TARGET, LONG_TARGET = 0.88, 0.95
COMPRESS_TARGET, DECOMPRESS_TARGET = 3.0, 2.5


def corpus_inputs(corpus, work):
    out = []
    orig = os.path.join(corpus, "orig")
    if not os.path.isdir(orig):
        return out
    for name in sorted(os.listdir(orig)):
        if not name.startswith("fastq_") or not name.endswith(".gz"):
            continue
        path = os.path.join(work, name[:-3])
        if not os.path.exists(path):
            with gzip.open(os.path.join(orig, name), "rb") as f, open(path, "wb") as g:
                g.write(f.read())
        out.append((path, "nanopore" in name))
    return out


def synthetic_reads(rng, genome, count, length, eol, error=0.01):
    comp = str.maketrans("ACGT", "TGCA")
    bins = "#)-7<AFJ"
    lines = []
    for i in range(count):
        at = rng.randrange(len(genome) - length)
        read = genome[at:at + length]
        if rng.random() < 0.5:
            read = read.translate(comp)[::-1]
        read = "".join(c if rng.random() > error else rng.choice("ACGTN") for c in read)
        qual = "".join("#" if c == "N" else bins[min(7, max(1, int(rng.gauss(6.5, 1.2))))] for c in read)
        name = "SYN:7:HXY2:%d:%d:%d 1:N:0:ACGTAC" % (1101 + i // 4000, rng.randrange(1, 30000), rng.randrange(1, 40000))
        lines.append("@%s%s%s%s+%s%s%s" % (name, eol, read, eol, eol, qual, eol))
    return "".join(lines)


def synthetic_long(rng, genome, count):
    lines = []
    for i in range(count):
        length = min(len(genome) - 1, int(rng.lognormvariate(7.5, 0.8)) + 100)
        at = rng.randrange(len(genome) - length)
        read = "".join(c if rng.random() > 0.06 else rng.choice("ACGT") for c in genome[at:at + length])
        qual = "".join(chr(33 + min(50, max(2, int(rng.gauss(14, 6))))) for _ in read)
        lines.append("@%08x-long read=%d ch=%d\n%s\n+\n%s\n" % (rng.getrandbits(32), i, rng.randrange(512), read, qual))
    return "".join(lines)


def synthetic_inputs(work):
    rng = random.Random(20270102)
    genome = "".join(rng.choice("ACGT") for _ in range(200000))
    made = []
    for name, text, long in (
            ("synthetic_30x_150bp.fq", lambda: synthetic_reads(rng, genome, 40000, 150, "\n"), False),
            ("synthetic_30x_150bp_crlf.fq", lambda: synthetic_reads(rng, genome, 40000, 150, "\r\n"), False),
            ("synthetic_long_reads.fq", lambda: synthetic_long(rng, genome, 2000), True)):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            with open(path, "w", newline="") as f:
                f.write(text())
        made.append((path, long))
    return made


def run(cmd, stdin=None, stdout=subprocess.DEVNULL):
    subprocess.run(cmd, stdin=stdin, stdout=stdout, check=True)


def size_of(cmd, path):
    with open(path, "rb") as f:
        return len(subprocess.run(cmd, stdin=f, stdout=subprocess.PIPE, check=True).stdout)


def timed(cmd, path, cpu):
    with open(path, "rb") as f:
        t = time.perf_counter()
        run(["taskset", "-c", str(cpu)] + cmd, stdin=f)
        return time.perf_counter() - t


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-fastq"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cpu", type=int, default=3)
    ap.add_argument("--level", type=int, default=0, help="tessaloom level (default: the default level)")
    a = ap.parse_args()
    tsl = os.path.join(a.build, "tools", "tessaloom", "tessaloom")
    level = ["-%d" % a.level] if a.level else []
    streams_tool = os.path.join(a.build, "bench", "bench_fastq_block")
    os.makedirs(a.work, exist_ok=True)
    inputs = corpus_inputs(a.corpus, a.work) + synthetic_inputs(a.work)
    cpu_name = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    print("Processor: %s; one thread pinned to CPU %d; %d runs, medians; tessaloom %s.\n" %
          (cpu_name, a.cpu, a.runs, "-%d" % a.level if a.level else "at its default level"))
    print("| file | raw | tessaloom | xz -9 | bzip2 -9 | zstd -19 --long | ours / best | target "
          "| names | lengths | bases | quals | comp MB/s (x bzip2) | decomp MB/s (x bzip2 -d) | same -T |")
    print("|---|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|")
    misses = []
    for path, long in inputs:
        raw = os.path.getsize(path)
        ours_path = path + ".tsl"
        with open(path, "rb") as f, open(ours_path, "wb") as g:
            run([tsl, "-c", "-T", "1"] + level, stdin=f, stdout=g)
        ours = os.path.getsize(ours_path)
        same = True
        for t in ("4", "8"):
            with open(path, "rb") as f:
                other = subprocess.run([tsl, "-c", "-T", t] + level, stdin=f, stdout=subprocess.PIPE, check=True).stdout
            same = same and other == open(ours_path, "rb").read()
        with open(ours_path, "rb") as f:
            back = subprocess.run([tsl, "-dc"], stdin=f, stdout=subprocess.PIPE, check=True).stdout
        if back != open(path, "rb").read():
            sys.exit("%s: does not come back" % path)
        xz = size_of(["xz", "-9", "-c"], path)
        bz = size_of(["bzip2", "-9", "-c"], path)
        zs = size_of(["zstd", "-19", "--long", "-q", "-c"], path)
        bz_path = path + ".bz2"
        with open(path, "rb") as f, open(bz_path, "wb") as g:
            run(["bzip2", "-9", "-c"], stdin=f, stdout=g)
        # Interleaved runs: ours, then bzip2's, each round.
        times = {k: [] for k in ("c", "bc", "d", "bd")}
        for _ in range(a.runs):
            times["c"].append(timed([tsl, "-c", "-T", "1"] + level, path, a.cpu))
            times["bc"].append(timed(["bzip2", "-9", "-c"], path, a.cpu))
            times["d"].append(timed([tsl, "-dc", "-T", "1"], ours_path, a.cpu))
            times["bd"].append(timed(["bzip2", "-dc"], bz_path, a.cpu))
        med = {k: statistics.median(v) for k, v in times.items()}
        mb = raw / 1e6
        comp_x, dec_x = med["bc"] / med["c"], med["bd"] / med["d"]
        shares = {}
        out = subprocess.run([streams_tool, path] + ([str(a.level)] if a.level else []), stdout=subprocess.PIPE, text=True)
        if out.returncode == 0:
            words = out.stdout.split()
            for key in ("names", "lengths", "bases", "quals", "coded"):
                shares[key] = float(words[words.index(key) + 1])
        def share(k):
            return "%.0f%%" % (100 * shares[k] / shares["coded"]) if shares else "-"
        best = min(xz, bz, zs)
        target = LONG_TARGET if long else SHORT_TARGET
        ratio = ours / best
        verdict = "met" if ratio <= target else "MISSED"
        if ratio > target:
            misses.append("%s size %.3f > %.2f" % (os.path.basename(path), ratio, target))
        if comp_x < COMPRESS_TARGET:
            misses.append("%s compression %.2fx bzip2 < %.1fx" % (os.path.basename(path), comp_x, COMPRESS_TARGET))
        if dec_x < DECOMPRESS_TARGET:
            misses.append("%s decompression %.2fx bzip2 -d < %.1fx" % (os.path.basename(path), dec_x, DECOMPRESS_TARGET))
        print("| %s | %d | %d | %d | %d | %d | %.3f | <= %.2f %s | %s | %s | %s | %s | %.1f (%.2fx) | %.1f (%.2fx) | %s |" % (
            os.path.basename(path), raw, ours, xz, bz, zs, ratio, target, verdict, share("names"), share("lengths"),
            share("bases"), share("quals"), mb / med["c"], comp_x, mb / med["d"], dec_x, "yes" if same else "NO"))
        sys.stdout.flush()
    print()
    print("Targets: size <= %.2fx the best of xz -9, bzip2 -9, zstd -19 --long on short reads, <= %.2fx on long reads; "
          "compression >= %.1fx bzip2 -9, decompression >= %.1fx bzip2 -d; the same output for every -T." %
          (SHORT_TARGET, LONG_TARGET, COMPRESS_TARGET, DECOMPRESS_TARGET))
    print("Missed: " + ("; ".join(misses) if misses else "none"))


if __name__ == "__main__":
    main()
