#!/usr/bin/env python3
"""Compares the codecs of a shared libtessaloom with the Python models next
to this file, byte for byte: every encoder's stream must equal the model's,
and both the library and the model must decode it back to the input.

usage: crosscheck.py path/to/libtessaloom.so [--kernels SHIM] [--rans32 SHIM] [--corpus DIR] [-v]

The 4x16 raw kernels are internal (a shared library exports only the
container): --kernels names the shared object that re-exports them as
shim_<kernel> (kernels_shim.cpp beside this file).
Exit status 0 when everything agrees, 1 on any difference."""

import argparse
import math
import os
import random
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import arith  # noqa: E402
import container16  # noqa: E402
import native  # noqa: E402
import rans16  # noqa: E402
import rans32  # noqa: E402
import rans8  # noqa: E402

# Disagreements already reported and waiting for a fix: (check, input name).
# Each is counted as an expected failure; once it passes, the mark must go.
EXPECTED = set()


def inputs(corpus):
    rng = random.Random(20240611)
    out = [("empty", b"")]
    for n in range(1, 41):
        out.append(("random %d" % n, bytes(rng.randrange(256) for _ in range(n))))
    out.append(("all 256 values", bytes(range(256))))
    out.append(("all 256 values x3 shuffled", bytes(rng.sample(range(256), 256) * 3)))
    out.append(("one byte x1000", b"\x41" * 1000))
    out.append(("runs", b"".join(bytes([rng.randrange(6)]) * rng.randrange(1, 40) for _ in range(200))))
    out.append(("skewed 3000", bytes(min(255, int(-math.log(1 - rng.random()) * 3)) for _ in range(3000))))
    out.append(("dominant symbol 6000", bytes(65 if rng.random() < 0.998 else rng.randrange(256) for _ in range(6000))))
    out.append(("bases 4000", bytes(rng.choice(b"ACGT") if rng.random() < 0.995 else 78 for _ in range(4000))))
    out.append(("random 4096", bytes(rng.randrange(256) for _ in range(4096))))
    out.append(("random 1500 of 13 values", bytes(rng.randrange(13) * 7 for _ in range(1500))))
    out.append(("two values 2001", bytes(rng.choice(b"\x00\xff") for _ in range(2001))))
    chain = [0]
    for _ in range(7999):
        chain.append((chain[-1] * 7 + rng.choice((1, 1, 1, 2, 3, 50))) & 255)
    out.append(("markov 8000", bytes(chain)))
    # 200 singletons and 55 equal counts: the order-0 rescale to 4096 rounds
    # up too much once and needs a second pass.
    sy = list(range(200)) + [s for s in range(200, 255) for _ in range(200)]
    rng.shuffle(sy)
    out.append(("normalise second pass", bytes(sy)))
    # The same inside one order-1 context.
    succ = list(range(200)) + [s for s in range(200, 255) for _ in range(30)]
    rng.shuffle(succ)
    out.append(("order-1 second pass", b"".join(bytes([255, s]) for s in succ)))
    # Every context has a single successor: no renormalisation word at all.
    out.append(("one successor per context (4096)", (bytes(range(1, 256)) + b"\0") * 16))
    if corpus and os.path.isdir(corpus):
        names = ["derived/fq_ERR127302_qual_lines_nl.txt", "derived/fq_ERR127302_names_nl.txt",
                 "derived/dna_lambda_phage_bases.txt", "derived/u32le_illumina_readname_tile_x_y.bin",
                 "orig/text_en_alice29.txt", "orig/bin_pdf_paper-100k.pdf", "orig/json_twitter.json",
                 "derived/fq_NovaSeq_4bin_qual_lines_nl.txt"]
        for name in names:
            path = os.path.join(corpus, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    f.seek(min(os.path.getsize(path) // 2, 100000))
                    out.append(("corpus " + os.path.basename(name), f.read(6000)))
    return out


def cpu_flags():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return set()


class Report:
    def __init__(self, verbose):
        self.verbose = verbose
        self.failures = 0
        self.expected = 0
        self.passed = 0
        self.fixed = []

    def check(self, what, name, ok, detail=""):
        key = (what, name)
        if key in EXPECTED:
            if ok:
                self.fixed.append(key)
                print("XPASS %s [%s]: now agrees; remove it from EXPECTED" % key)
            else:
                self.expected += 1
                if self.verbose:
                    print("xfail %s [%s] %s" % (what, name, detail))
            return
        if ok:
            self.passed += 1
            return
        self.failures += 1
        print("FAIL %s [%s] %s" % (what, name, detail))


def first_diff(a, b):
    if a is None or b is None:
        return "model %s, library %s" % (
            "null" if a is None else "%d bytes" % len(a), "null" if b is None else "%d bytes" % len(b))
    i = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return "lengths model %d library %d, first difference at byte %d (model %s, library %s)" % (
        len(a), len(b), i, a[i:i + 4].hex() or "end", b[i:i + 4].hex() or "end")


def model_decode(fn, *args):
    try:
        return fn(*args)
    except Exception:  # a refusal of the model
        return None


def check_kernels(lib, prefix, data, rep):
    flags = cpu_flags()
    avx2 = {"avx2", "popcnt"} <= flags
    sse4 = {"sse4_1", "ssse3", "popcnt"} <= flags
    families = [
        ("o0_x4", rans16.enc_o0_x4, rans16.dec_o0_x4, ["x4"], ["x4"]),
        ("o1_x4", rans16.enc_o1_x4, rans16.dec_o1_x4, ["x4"], ["x4"]),
        ("o0_x32", rans16.enc_o0_x32, rans16.dec_o0_x32,
         ["x32"] + (["avx2"] if avx2 else []), ["x32"] + (["sse4"] if sse4 else []) + (["avx2"] if avx2 else [])),
        ("o1_x32", rans16.enc_o1_x32, rans16.dec_o1_x32,
         ["x32"] + (["avx2"] if avx2 else []), ["x32"] + (["sse4"] if sse4 else []) + (["avx2"] if avx2 else [])),
    ]
    for buf, label in data:
        for fam, enc, dec, encs, decs in families:
            order = fam[:2]
            model = enc(buf)
            for v in encs:
                kname = "rans16_enc_%s_%s" % (order, v)
                got = lib.kernel_encode(prefix + kname, buf)
                rep.check(kname, label, got == model, first_diff(model, got))
            if not model:
                continue
            for v in decs:
                kname = "rans16_dec_%s_%s" % (order, v)
                got = lib.kernel_decode(prefix + kname, model, len(buf))
                rep.check(kname, label, got == buf, first_diff(buf, got))
            got = model_decode(dec, model, len(buf))
            rep.check("model dec_" + fam, label, got == buf, first_diff(buf, got))


RANS16_FLAGS = [0x00, 0x01, 0x02, 0x10, 0x11, 0x20, 0x40, 0x41, 0x80, 0x81, 0xC0, 0xC1, 0x04, 0x05,
                0x44, 0x45, 0xC5, 0x08, 0x09, 0x49, 0x0208, 0x0809, 0x88, 0x10009, 0x20000, 0x20001, 0xD5, 0x30]
# The buffers above 2000 bytes go through a shorter list (time).
RANS16_FLAGS_LARGE = [0x00, 0x01, 0x10, 0x41, 0xC0, 0x04, 0x45, 0xC5, 0x09, 0x0809, 0x20001]
RANGE_FLAGS = [0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x20, 0x40, 0x41, 0x42, 0x80, 0x81, 0xC0, 0xC1,
               0x08, 0x09, 0x49, 0x0208, 0x0809, 0x89, 0xD9, 0x30]
RANGE_FLAGS_LARGE = [0x00, 0x01, 0x11, 0x41, 0x42, 0xC1, 0x09, 0x0249]


def check_container(lib, prefix, model_compress, model_uncompress, flag_lists, data, rep):
    for buf, label in data:
        for flags in flag_lists[len(buf) > 2000]:
            what = "%s_compress flags 0x%X" % (prefix, flags)
            model = model_compress(buf, flags)
            got = lib.compress(prefix, buf, flags)
            rep.check(what, label, got == model, first_diff(model, got))
            if model is None:
                continue
            nosize = model[0] & 0x10 and not model[0] & 0x08
            back = lib.uncompress_into(prefix, model, len(buf)) if nosize else lib.uncompress(prefix, model)
            rep.check("%s_uncompress flags 0x%X" % (prefix, flags), label, back == buf,
                      first_diff(buf, back))
            if model_uncompress is not None:
                back = model_decode(model_uncompress, model, len(buf) if nosize else None)
                rep.check("model uncompress %s flags 0x%X" % (prefix, flags), label, back == buf,
                          first_diff(buf, back))


def check_rans8(lib, data, rep):
    for buf, label in data:
        if not buf:  # the encoder's normalisation divides by the length
            continue
        for order in (0, 1):
            what = "rans8_compress order %d" % order
            model = rans8.compress(buf, order)
            got = lib.call_alloc("rans8_compress", buf, order)
            rep.check(what, label, got == model, first_diff(model, got))
            back = lib.call_alloc("rans8_uncompress", model)
            rep.check("rans8_uncompress order %d" % order, label, back == buf, first_diff(buf, back))
            back = model_decode(rans8.decompress, model)
            rep.check("model rans8 decompress order %d" % order, label, back == buf, first_diff(buf, back))


def check_rans32(shim, data, rep):
    for s in (0, 1, 31, 32, 1000, 1060611, 0xFFFFFFF):
        for order in (0, 1):
            rep.check("rans32_compress_bound", "%d order %d" % (s, order),
                      shim.call_int("rans32_shim_compress_bound", s, order) == rans32.compress_bound(s, order))
    for buf, label in data:
        if not buf:  # no empty stream is defined for this codec
            continue
        for order in (0, 1):
            model = rans32.compress(buf, order)
            got = shim.call_alloc("rans32_shim_compress", buf, order)
            rep.check("rans32_compress order %d" % order, label, got == model, first_diff(model, got))
            back = shim.call_alloc("rans32_shim_uncompress", model, order)
            rep.check("rans32_uncompress order %d" % order, label, back == buf, first_diff(buf, back))
            back = model_decode(rans32.decompress, model, order)
            rep.check("model rans32 decompress order %d" % order, label, back == buf, first_diff(buf, back))


def check_bounds(lib, rep):
    import ctypes
    sizes = [0, 1, 7, 20, 21, 1000, 1001, 49999, 50000, 1 << 20, 0xFFFFFFF, 0xFFFFFFFF]
    if lib.has("rans16_compress_bound"):
        f = lib._fn("rans16_compress_bound", [ctypes.c_uint32, ctypes.c_int], ctypes.c_uint32)
        for s in sizes:
            for fl in (0, 1, 0x04, 0x40, 0x80, 0xC5, 0x08, 0x0C08, 0xFF08):
                rep.check("rans16_compress_bound", "%d 0x%X" % (s, fl),
                          f(s, fl) == container16.compress_bound(s, fl))
    if lib.has("range_compress_bound"):
        f = lib._fn("range_compress_bound", [ctypes.c_uint32, ctypes.c_int], ctypes.c_int64)
        for s in sizes:
            for fl in (0, 1, 0x100, 0x40, 0x80, 0xC1, 0x08):
                rep.check("range_compress_bound", "%d 0x%X" % (s, fl), f(s, fl) == arith.compress_bound(s, fl))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lib")
    ap.add_argument("--kernels", help="shared object re-exporting the 4x16 raw kernels as shim_<name>")
    ap.add_argument("--rans32", help="shared object re-exporting the early 32-way codec")
    ap.add_argument("--corpus", default=os.environ.get("TESSALOOM_CORPUS", "/work/shared/corpus"))
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    lib = native.Native(args.lib)
    rep = Report(args.verbose)
    data = [(d, n) for n, d in inputs(args.corpus)]
    t0 = time.time()
    check_bounds(lib, rep)
    if args.kernels:
        check_kernels(native.Native(args.kernels), "shim_", data, rep)
        print("rans16 kernels: %.1f s" % (time.time() - t0))
    if lib.has("rans16_compress"):
        t = time.time()
        check_container(lib, "rans16", container16.compress, container16.uncompress, (RANS16_FLAGS, RANS16_FLAGS_LARGE), data, rep)
        print("rans16 container: %.1f s" % (time.time() - t))
    if lib.has("range_compress"):
        t = time.time()
        check_container(lib, "range", arith.compress, None, (RANGE_FLAGS, RANGE_FLAGS_LARGE), data, rep)
        print("range container: %.1f s" % (time.time() - t))
    if lib.has("rans8_compress"):
        t = time.time()
        check_rans8(lib, data, rep)
        print("rans8: %.1f s" % (time.time() - t))
    if args.rans32:
        t = time.time()
        check_rans32(native.Native(args.rans32), data, rep)
        print("rans32: %.1f s" % (time.time() - t))
    print("%d checks agree, %d differ, %d expected differences" % (rep.passed, rep.failures, rep.expected))
    return 1 if rep.failures or rep.fixed else 0


if __name__ == "__main__":
    sys.exit(main())
