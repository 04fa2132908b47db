"""Frequency tables of the 4x16 rANS codec: normalisation, alphabet coding,
order-0 and order-1 tables (writers and validating readers), the order-1
precision choice and the encoder's per-symbol records."""

import math
import struct

import varint

MASK32 = 0xFFFFFFFF
MASK64 = (1 << 64) - 1


class TableError(Exception):
    """A table that the decoders must reject."""


def next_pow2(v):
    p = 1
    while p < v:
        p <<= 1
    return p


def freq_normalise(F, size, total):
    """Rescales the counts F (in place) so that the non-zero ones stay >= 1 and
    sum to exactly total; size is the (possibly approximate) sum of F.
    Returns False when the entry that takes the last correction ends at 0."""
    second = False
    while True:
        r = ((total << 31) // size) + (((1 << 30) // size) & MASK32)
        r &= MASK64
        top, M, s = 0, 0, 0
        for j in range(256):
            if F[j]:
                if F[j] > top:  # first of the largest counts (before rescaling)
                    top, M = F[j], j
                F[j] = (((F[j] * r) & MASK64) >> 31) & MASK32
                if F[j] == 0:
                    F[j] = 1
                s += F[j]
        d = total - s
        if d > 0:
            F[M] += d
            break
        if d == 0:
            break
        if F[M] > -d and (second or F[M] // 2 >= -d):
            F[M] += d
            break
        if not second:
            # Too much was rounded up: rescale once more from what we have.
            second = True
            size = s
            continue
        # Still over after two passes: take what is needed from the largest
        # entry, then from every entry of at least 2 in byte order.
        d += F[M] - 1
        F[M] = 1
        for j in range(256):
            if d == 0:
                break
            if F[j] < 2:
                continue
            if F[j] > -d:
                F[j] += d
                d = 0
            else:
                d += F[j] - 1
                F[j] = 1
        break
    return F[M] != 0


def write_alphabet(A):
    """Members in increasing order; a stretch a, a+1, ..., b of two or more is
    written a, a+1, b-a-1; terminated by a 0 byte."""
    out = bytearray()
    pending = 0
    for j in range(256):
        if not A[j]:
            continue
        if pending:
            pending -= 1
            continue
        out.append(j)
        if j > 0 and A[j - 1]:
            z = 0
            while j + 1 + z < 256 and A[j + 1 + z]:
                z += 1
            out.append(z)
            pending = z
    out.append(0)
    return bytes(out)


def read_alphabet(buf, pos, limit):
    """Returns (list of members, position after the terminator)."""
    if pos >= limit:
        raise TableError("alphabet")
    j = buf[pos]
    pos += 1
    run = 0
    members = []
    while True:
        members.append(j)
        if run > 0:
            if j == 255:
                raise TableError("alphabet run past 255")
            run -= 1
            j += 1
            continue
        if pos >= limit:
            raise TableError("alphabet")
        c = buf[pos]
        pos += 1
        if c == j + 1:
            if pos >= limit:
                raise TableError("alphabet")
            run = buf[pos]
            pos += 1
        j = c
        if j == 0:
            return members, pos


def write_o0(F, n):
    """Normalises the order-0 counts of n bytes for the table (total T1) and
    then for coding (total 4096).  Returns (table bytes, final frequencies)."""
    F = list(F)
    t1 = min(next_pow2(n), 4096)
    if not freq_normalise(F, n, t1):
        raise TableError("normalise")
    out = bytearray(write_alphabet(F))
    for j in range(256):
        if F[j]:
            out += varint.put(F[j])
    if not freq_normalise(F, t1, 4096):
        raise TableError("normalise")
    return bytes(out), F


def assign_slots(freqs, total):
    """freqs: 256 frequencies.  Returns (slot->symbol list, starts); raises
    unless the symbols fill exactly `total` slots."""
    slots = []
    starts = [0] * 256
    for j in range(256):
        f = freqs[j]
        if f:
            if len(slots) + f > total:
                raise TableError("slots overflow")
            starts[j] = len(slots)
            slots.extend([j] * f)
    if len(slots) != total:
        raise TableError("slots short")
    return slots, starts


def read_o0(buf, pos, limit):
    """Returns (freqs scaled to 4096, slots, starts, position after table)."""
    members, pos = read_alphabet(buf, pos, limit)
    F = [0] * 256
    for j in members:
        v, k = varint.get(buf, pos, limit) if pos < limit else (0, 0)
        F[j] = v
        pos += k
    t = sum(F)
    if 0 < t < 4096:
        while t < 4096:
            t <<= 1
            F = [f << 1 for f in F]
    slots, starts = assign_slots(F, 4096)
    return F, slots, starts, pos


def coder(f, c, shift):
    """The encoder's per-symbol record (limit, recip, bias, comp_freq,
    recip_shift) for frequency f and start c at a total of 2**shift."""
    total = 1 << shift
    limit = f << (31 - shift)
    if f == 1:
        return (limit, 0xFFFFFFFF, c + total - 1, total - 1, 32)
    s = 0
    while (1 << s) < f:
        s += 1
    recip = ((1 << (s + 31)) + f - 1) // f
    return (limit, recip & MASK32, c, (total - f) & 0xFFFF, s - 1 + 32)


def coder_step(x, rec):
    """One coding step with a record, as the encoders compute it."""
    limit, recip, bias, comp, rshift = rec
    q = ((x * recip) & MASK64) >> rshift
    return (x + bias + q * comp) & MASK32


# ---------------------------------------------------------------- order 1

def o1_counts(data, states):
    n = len(data)
    F = [[0] * 256 for _ in range(256)]
    prev = 0
    for b in data:
        F[prev][b] += 1
        prev = b
    q = n // states
    for k in range(1, states):
        F[0][data[k * q]] += 1
    T = [sum(row) for row in F]
    T[data[-1]] += 1
    return F, T


LN1 = 0.040192010842229405


def fast_ln(x):
    """A natural logarithm read off the IEEE-754 bit pattern of x."""
    if x <= 1:
        return LN1
    bits = struct.unpack("<q", struct.pack("<d", x))[0]
    return float(bits - 0x3FEF127E83D16F12) * 1.539095918623324e-16


def o1_choose_shift(T, F):
    """Returns (10 or 12, per-context target totals)."""
    E10 = 0.0
    E12 = 0.0
    targets = [0] * 256
    biggest = 0
    for c in range(256):
        if T[c] == 0:
            continue
        P = next_pow2(T[c])
        row = F[c]
        a = sum(1 for f in row if f and P // f > 1024)
        b = sum(1 for f in row if f and P // f > 4096)
        g10 = math.log(a + 1024)
        g12 = math.log(b + 4096)
        m = 0
        for f in row:
            if not f:
                continue
            x10 = f * (1024.0 / T[c])
            x12 = f * (4096.0 / T[c])
            E10 += -f * (fast_ln(x10) - g10) + 1.3
            E12 += -f * (fast_ln(x12) - g12) + 4.7
            m += 1
        t = P
        if m < 64 and P > 128:
            t //= 2
        if t > 1024:
            t //= 2
            t = min(t, 4096)
        targets[c] = t
        biggest = max(biggest, t)
    if E10 / E12 < 1.01:
        return 10, targets
    return (12 if biggest > 1024 else 10), targets


def write_o1(data, states, enc_o0):
    """Order-1 table for `data` coded with `states` interleaved states.
    enc_o0(bytes) -> block is the order-0 4-way encoder for large bodies.
    Returns (table bytes, shift, rows) with rows[ctx] None or the pair
    (frequencies scaled to 2**shift, cumulative starts)."""
    F, T = o1_counts(data, states)
    present = [1 if t else 0 for t in T]
    body = bytearray(write_alphabet(present))
    shift, targets = o1_choose_shift(T, F)
    total = 1 << shift
    members = [c for c in range(256) if present[c]]
    coders = [None] * 256
    for c in members:
        target = targets[c]
        if shift == 10:
            target = min(target, 1024)
        row = list(F[c])
        if not freq_normalise(row, T[c], target):
            raise TableError("normalise")
        i = 0
        while i < len(members):
            f = row[members[i]]
            if f:
                body += varint.put(f)
                i += 1
                continue
            z = 0
            while i + 1 + z < len(members) and row[members[i + 1 + z]] == 0:
                z += 1
            body += bytes([0, z])
            i += 1 + z
        mult = total // target
        row = [f * mult for f in row]
        starts = [0] * 256
        cum = 0
        for j in range(256):
            starts[j] = cum
            cum += row[j]
        coders[c] = (row, starts)
    table = bytes([shift * 16]) + bytes(body)
    if len(table) > 1000:
        comp = enc_o0(bytes(body))
        if comp is not None and len(table) > len(comp) + 6:
            table = (bytes([shift * 16 | 1]) + varint.put(len(body)) +
                     varint.put(len(comp)) + comp)
    return table, shift, coders


def read_o1(buf, pos, end, dec_o0):
    """Returns (shift, rows, position where the coded data begin), with rows a
    list of 256 entries None or (slots, freqs, starts).  dec_o0(block, n)
    decodes an order-0 4-way block or raises TableError."""
    if pos >= end:
        raise TableError("no header")
    hdr = buf[pos]
    shift = hdr >> 4
    if shift not in (10, 12):
        raise TableError("precision")
    total = 1 << shift
    pos += 1
    if hdr & 1:
        U, k = varint.get(buf, pos, min(pos + 6, end))
        pos += k
        K, k = varint.get(buf, pos, end)
        pos += k
        # The compressed body must leave room for the 16 state bytes behind
        # it; a block may end right after them (every state already at its
        # final value, no renormalisation word), so K + 16 may fill the rest.
        if K > (end - pos) - 16:
            raise TableError("compressed length")
        body = dec_o0(bytes(buf[pos:pos + K]), U)
        data_pos = pos + K
        bpos, bend = 0, len(body)
    else:
        body = buf
        bpos, bend = pos, end
        data_pos = None
    members, bpos = read_alphabet(body, bpos, bend)
    rows = [None] * 256
    for c in members:
        freqs = [0] * 256
        start = bpos
        i = 0
        while i < len(members) and bpos < bend:
            f, k = varint.get(body, bpos, bend)
            bpos += k
            if f:
                freqs[members[i]] = f
                i += 1
                continue
            if bpos >= bend:
                raise TableError("run byte")
            i += 1 + body[bpos]
            bpos += 1
        if bpos == start:
            raise TableError("empty row")
        t = sum(freqs)
        if t == 0:
            continue
        while t < total:
            t <<= 1
            freqs = [f << 1 for f in freqs]
        slots, starts = assign_slots(freqs, total)
        rows[c] = (slots, freqs, starts)
    if data_pos is None:
        data_pos = bpos
    return shift, rows, data_pos
