"""The 4x8 rANS codec: four 32-bit states in [2**23, 2**31), byte-wise
renormalisation, 12-bit probabilities whose written totals are 4095, and the
table layout it shares with the early 32-way codec.

Stream: order byte, u32 length of the rest after the 9-byte header, u32 raw
length, table, the four final states (state 0 first), then the
renormalisation bytes in decoder order."""

import struct

L8 = 1 << 23


class StreamError(Exception):
    pass


def write_o0_table(F):
    """Symbols with a non-zero frequency in increasing order: a symbol byte
    (with a run byte when the previous value is listed too; the values of the
    run then carry no symbol byte), then the frequency in one byte below 128
    or two bytes 0x80|f>>8, f&0xFF; a symbol byte 0 ends the table."""
    out = bytearray()
    run = 0
    for s in range(256):
        if not F[s]:
            continue
        if run > 0:
            run -= 1
        else:
            out.append(s)
            if s > 0 and F[s - 1]:
                t = s + 1
                while t < 256 and F[t]:
                    t += 1
                run = t - s - 1
                out.append(run)
        f = F[s]
        out += bytes([f]) if f < 128 else bytes([0x80 | (f >> 8), f & 0xFF])
    out.append(0)
    return bytes(out)


def write_context_list(rows, present, write_row):
    """Contexts with the same symbol / run byte scheme, each followed by its
    own order-0 table."""
    out = bytearray()
    run = 0
    for c in range(256):
        if not present[c]:
            continue
        if run > 0:
            run -= 1
        else:
            out.append(c)
            if c > 0 and present[c - 1]:
                t = c + 1
                while t < 256 and present[t]:
                    t += 1
                run = t - c - 1
                out.append(run)
        out += write_row(rows[c])
    out.append(0)
    return bytes(out)


def _rescale(F, scale):
    """One pass: floor(C * scale) with a floor of 1; returns (sum, M) with M
    the first of the largest entries before rescaling."""
    top, M, s = 0, 0, 0
    for j in range(256):
        if F[j]:
            if F[j] > top:
                top, M = F[j], j
            F[j] = scale(F[j]) or 1
            s += F[j]
    return s, M


def normalise_o0(counts, n):
    F = list(counts)
    tr = (1 << 43) // n + (1 << 30) // n
    s, M = _rescale(F, lambda c: (c * tr) >> 31)
    while True:
        if s + 1 <= 4095:
            F[M] += 4095 - s
            return F
        if s - 4095 > F[M] // 2:
            s, M = _rescale(F, lambda c: (c * 0x7D70A3D7) >> 31)
            continue
        F[M] -= s - 4095
        return F


def normalise_o1_row(counts, T):
    F = list(counts)
    p = 4096.0 / T
    s, M = _rescale(F, lambda c: int(c * p))
    while True:
        if s + 1 <= 4095:
            F[M] += 4095 - s
            return F
        if s - 4094 > F[M] // 2:
            s, M = _rescale(F, lambda c: int(c * 0.98))
            continue
        F[M] -= s - 4095
        return F


def put_symbol(x, f, c, out, unit_bits, scale_bits):
    """x -> floor(x/f)*2**scale_bits + x%f + c after emitting low units while
    x >= f * 2**(31 - scale_bits), so that the result stays below 2**31."""
    limit = f << (31 - scale_bits)
    while x >= limit:
        out.append(x & ((1 << unit_bits) - 1))
        x >>= unit_bits
    return ((x // f) << scale_bits) + x % f + c


def starts_of(F):
    st, c = [0] * 256, 0
    for j in range(256):
        st[j] = c
        c += F[j]
    return st


def _finish(order, n, table, R, units):
    body = bytearray(table)
    for x in R:
        body += struct.pack("<I", x)
    body += bytes(reversed(units))
    return bytes([order]) + struct.pack("<II", len(body), n) + bytes(body)


def compress_o0(data):
    n = len(data)
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    F = normalise_o0(counts, n)
    st = starts_of(F)
    R = [L8] * 4
    units = []
    for k in range(n - 1, -1, -1):
        s = data[k]
        R[k % 4] = put_symbol(R[k % 4], F[s], st[s], units, 8, 12)
    return _finish(0, n, write_o0_table(F), R, units)


def pair_counts(data):
    """F[previous byte][byte], the first byte in context 0, and row totals."""
    F = [[0] * 256 for _ in range(256)]
    prev = 0
    for b in data:
        F[prev][b] += 1
        prev = b
    T = [sum(r) for r in F]
    return F, T


def compress_o1(data):
    n = len(data)
    if n < 4:
        return compress_o0(data)
    F, T = pair_counts(data)
    T[data[-1]] += 1
    q = n // 4
    for k in (1, 2, 3):
        F[0][data[k * q]] += 1
    T[0] += 3
    rows = [normalise_o1_row(F[c], T[c]) if T[c] else None for c in range(256)]
    table = write_context_list(rows, T, write_o0_table)
    st = [starts_of(r) if r else None for r in rows]
    R = [L8] * 4
    units = []

    def code(lane, pos, ctx):
        s = data[pos]
        R[lane] = put_symbol(R[lane], rows[ctx][s], st[ctx][s], units, 8, 12)

    for pos in range(n - 1, 4 * q - 1, -1):
        code(3, pos, data[pos - 1])
    for j in range(q - 1, 0, -1):
        for lane in (3, 2, 1, 0):
            code(lane, lane * q + j, data[lane * q + j - 1])
    for lane in (3, 2, 1, 0):
        code(lane, lane * q, 0)
    return _finish(1, n, table, R, units)


def compress(data, order):
    return compress_o1(data) if order else compress_o0(data)


# ---------------------------------------------------------------- decoding

def read_o0_table(buf, pos, freq_limit, zero_is):
    """Returns ({symbol: freq}, position after the terminator)."""
    F = {}
    s = buf[pos]
    pos += 1
    run = 0
    first = True
    while True:
        if not first:
            if run > 0:
                if s == 255:
                    raise StreamError("run past 255")
                s += 1
                run -= 1
            else:
                nxt = buf[pos]
                pos += 1
                if nxt == 0:
                    return F, pos
                if nxt == s + 1:
                    run = buf[pos]
                    pos += 1
                s = nxt
        first = False
        if pos > freq_limit:
            raise StreamError("frequency past the limit")
        f = buf[pos]
        pos += 1
        if f & 0x80:
            f = ((f & 0x7F) << 8) | buf[pos]
            pos += 1
        F[s] = f if f or zero_is is None else zero_is


def decompress(stream):
    n_in = len(stream)
    if n_in <= 8:
        raise StreamError("short")
    order = stream[0]
    comp, n = struct.unpack_from("<II", stream, 1)
    if n_in < (27 if order else 26) or comp != n_in - 9 or n > 0x7FFFFFFE:
        raise StreamError("header")
    lim = n_in - 16
    try:
        if not order:
            F, pos = read_o0_table(stream, 9, lim, None)
            rows = {0: F}
        else:
            rows = {}
            c = stream[9]
            pos = 10
            run = 0
            first = True
            while True:
                if not first:
                    if run > 0:
                        if c == 255:
                            raise StreamError("context run past 255")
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
                rows[c], pos = read_o0_table(stream, pos, lim, 4096)
    except IndexError:
        raise StreamError("table overrun")
    tables = {}
    for c, F in rows.items():
        slots, fr, st, tot = [], [0] * 256, [0] * 256, 0
        for s, f in F.items():
            if tot + f > 4096:
                raise StreamError("total above 4096")
            fr[s], st[s] = f, tot
            slots += [s] * f
            tot += f
        if tot not in (4095, 4096):
            raise StreamError("total")
        if tot == 4095:
            # Slot 4095 is never produced by the encoder; it extends the last
            # symbol's range by one.
            slots.append(slots[-1])
        tables[c] = (slots, fr, st)
    if pos > lim:
        raise StreamError("no room for states")
    R = list(struct.unpack_from("<4I", stream, pos))
    if min(R) < L8:
        raise StreamError("state")
    pos += 16
    out = bytearray(n)
    ctx = [0] * 4
    q = n // 4 if order else None

    def step(k, p):
        # A context that never got a table of its own reads row 0, the row
        # of the first context listed (always context 0 from the encoder).
        c = ctx[k] if order else 0
        slots, fr, st = tables[c] if c in tables else tables[next(iter(tables))]
        x = R[k]
        m = x & 0xFFF
        s = slots[m]
        out[p] = s
        R[k] = (x >> 12) * fr[s] + m - st[s]
        ctx[k] = s

    def renorm(k):
        nonlocal pos
        for _ in range(2):
            if R[k] < L8 and pos < n_in:
                R[k] = ((R[k] << 8) | stream[pos]) & 0xFFFFFFFF
                pos += 1

    if not order:
        for i in range(0, n & ~3, 4):
            for k in range(4):
                step(k, i + k)
            for k in range(4):
                renorm(k)
        for k in range(n & 3):
            out[(n & ~3) + k] = tables[0][0][R[k] & 0xFFF]
    else:
        for j in range(q):
            for k in range(4):
                step(k, k * q + j)
            for k in range(4):
                renorm(k)
        for p in range(4 * q, n):
            step(3, p)
            renorm(3)
    return bytes(out)
