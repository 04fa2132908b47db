"""The early 32-way rANS codec: 32 lanes in [2**15, 2**31), 16-bit words,
order 0 at 12-bit probabilities (written totals 4095) and order 1 at 9-bit
probabilities (totals 512), with the table layout of the 4x8 codec.

Stream: u32 raw length, table, the 32 final lane states (lane 0 first),
then the words in decoder order."""

import math
import struct
from fractions import Fraction

import rans8

L = 1 << 15


def fma_floor(a, b, c):
    """floor(a * b + c) with the sum rounded once to double precision."""
    return math.floor(float(Fraction(a) * Fraction(b) + Fraction(c)))


def compress_bound(size, order):
    x = float(Fraction(size) * Fraction(1.05) + 128)
    return int(x + (198407 if order else 1031))


def _give_back(F, M, total):
    """Removes the excess above `total`: from M if it can, else M drops to 1
    and every entry of at least 2, in byte order, gives what it can."""
    s = sum(F)
    if s < total:
        F[M] += total - s
    elif s > total:
        E = s - total
        if F[M] > E:
            F[M] -= E
        else:
            R = E - (F[M] - 1)
            F[M] = 1
            for j in range(256):
                if R <= 0:
                    break
                if F[j] < 2:
                    continue
                if F[j] > R:
                    F[j] -= R
                    R = 0
                else:
                    R -= F[j] - 1
                    F[j] = 1
    return F


def _scale(counts, fn):
    F = [0] * 256
    top, M = 0, 0
    for j in range(256):
        C = counts[j]
        if C:
            if C > top:
                top, M = C, j
            F[j] = fn(C) or 1
    return F, M


def _finish(n, table, R, words):
    out = bytearray(struct.pack("<I", n)) + table
    for x in R:
        out += struct.pack("<I", x)
    for w in reversed(words):
        out += struct.pack("<H", w)
    return bytes(out)


def compress_o0(data):
    n = len(data)
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    step = 4096.0 / n
    F, M = _scale(counts, lambda C: fma_floor(C, step, 0.499))
    F = _give_back(F, M, 4095)
    st = rans8.starts_of(F)
    R = [L] * 32
    words = []
    for p in range(n - 1, -1, -1):
        s = data[p]
        R[p % 32] = rans8.put_symbol(R[p % 32], F[s], st[s], words, 16, 12)
    return _finish(n, rans8.write_o0_table(F), R, words)


def compress_o1(data):
    n = len(data)
    W = n // 32
    F, T = rans8.pair_counts(data)
    for k in range(1, 32):
        F[0][data[k * W]] += 1
    T[0] += 31
    rows = [None] * 256
    for c in range(256):
        if T[c]:
            p = 512.0 / T[c]
            row, M = _scale(F[c], lambda C: int(C * p))
            rows[c] = _give_back(row, M, 512)
    table = rans8.write_context_list(rows, T, rans8.write_o0_table)
    st = [rans8.starts_of(r) if r else None for r in rows]
    R = [L] * 32
    words = []

    def code(lane, pos, ctx):
        s = data[pos]
        R[lane] = rans8.put_symbol(R[lane], rows[ctx][s], st[ctx][s], words, 16, 9)

    for pos in range(n - 1, 32 * W - 1, -1):
        code(31, pos, data[pos - 1] if pos else 0)
    for j in range(W - 1, 0, -1):
        for k in range(31, -1, -1):
            code(k, k * W + j, data[k * W + j - 1])
    if W:
        for k in range(31, -1, -1):
            code(k, k * W, 0)
    return _finish(n, table, R, words)


def compress(data, order):
    return compress_o1(data) if order else compress_o0(data)


def decompress(stream, order):
    """Decodes a stream this encoder wrote (streams are not validated)."""
    n = struct.unpack_from("<I", stream, 0)[0]
    scale_bits = 9 if order else 12
    total = 1 << scale_bits
    if order:
        rows = {}
        c, pos, run, first = stream[4], 5, 0, True
        while True:
            if not first:
                if run:
                    c += 1
                    run -= 1
                else:
                    nxt = stream[pos]
                    pos += 1
                    if nxt == 0:
                        break
                    if nxt == c + 1:
                        run = stream[pos]
                        pos += 1
                    c = nxt
            first = False
            rows[c], pos = rans8.read_o0_table(stream, pos, len(stream), total)
    else:
        F, pos = rans8.read_o0_table(stream, 4, len(stream), None)
        rows = {0: F}
    tables = {}
    for c, F in rows.items():
        slots, fr, st, cum = [0] * total, [0] * 256, [0] * 256, 0
        for s, f in F.items():
            fr[s], st[s] = f, cum
            for i in range(cum, min(cum + f, total)):
                slots[i] = s
            cum += f
        tables[c] = (slots, fr, st)
    R = list(struct.unpack_from("<32I", stream, pos))
    pos += 128
    out = bytearray(n)
    ctx = [0] * 32
    mask = total - 1

    def step(k, p):
        nonlocal pos
        slots, fr, st = tables.get(ctx[k] if order else 0, tables[next(iter(tables))])
        x = R[k]
        s = slots[x & mask]
        out[p] = s
        x = fr[s] * (x >> scale_bits) + (x & mask) - st[s]
        if x < L and pos + 2 <= len(stream):
            x = (x << 16) | stream[pos] | (stream[pos + 1] << 8)
            pos += 2
        R[k] = x & 0xFFFFFFFF
        ctx[k] = s

    if order:
        W = n // 32
        for j in range(W):
            for k in range(32):
                step(k, k * W + j)
        for p in range(32 * W, n):
            step(31, p)
    else:
        B = n // 32
        for b in range(B):
            for k in range(32):
                step(k, 32 * b + k)
        for k in range(n % 32):
            out[32 * B + k] = tables[0][0][R[k] & 0xFFF]
    return bytes(out)
