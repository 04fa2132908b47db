"""Symbol packing and the run-length transform used in front of the 4x16
and arithmetic kernels."""

import varint


def pack_symbols(data):
    """Returns (metadata, packed bytes).  The metadata is the count byte k
    (256 as 0), followed by the k distinct values when k <= 16; codes are the
    ranks of the values and fill each packed byte from bit 0 upward."""
    values = sorted(set(data))
    k = len(values)
    if k > 16:
        return bytes([k & 0xFF]), bytes(data)
    meta = bytes([k]) + bytes(values)
    if k == 1:
        return meta, b""
    per_byte = 8 if k == 2 else 4 if k <= 4 else 2
    bits = 8 // per_byte
    code = {v: i for i, v in enumerate(values)}
    out = bytearray((len(data) + per_byte - 1) // per_byte)
    for i, b in enumerate(data):
        out[i // per_byte] |= code[b] << ((i % per_byte) * bits)
    return meta, bytes(out)


def unpack(meta_buf, pos, end):
    """Reads the metadata at meta_buf[pos:end] and returns (consumed, fn)
    with fn(packed, n) -> bytes or None."""
    if pos >= end:
        return 0, None
    c = meta_buf[pos]
    if c == 0 or c > 16:
        return 1, lambda p, n: bytes(p)
    if c == 1:
        if end - pos < 2:
            return 0, None
        v = meta_buf[pos + 1]
        return 2, lambda p, n: bytes([v]) * n
    if end - pos < c + 1:
        return 0, None
    values = list(meta_buf[pos + 1:pos + 1 + c]) + [0] * 16
    per_byte = 8 if c == 2 else 4 if c <= 4 else 2
    bits = 8 // per_byte

    def fn(p, n):
        if len(p) < (n + per_byte - 1) // per_byte:
            return None
        return bytes(values[(p[i // per_byte] >> ((i % per_byte) * bits)) & ((1 << bits) - 1)]
                     for i in range(n))
    return c + 1, fn


def rle_choose(data):
    """Run symbols: values whose count exceeds twice their number of runs."""
    score = [0] * 256
    for i, b in enumerate(data):
        score[b] += 1 if i > 0 and b == data[i - 1] else -1
    return [j for j in range(256) if score[j] > 0]


def rle_encode(data, syms):
    """Returns (literals, run bytes): one literal per maximal run of a run
    symbol, with the varint of (run length - 1) in the run bytes."""
    is_run = [False] * 256
    for s in syms:
        is_run[s] = True
    lit = bytearray()
    runs = bytearray()
    i, n = 0, len(data)
    while i < n:
        c = data[i]
        lit.append(c)
        if not is_run[c]:
            i += 1
            continue
        r = 1
        while i + r < n and data[i + r] == c:
            r += 1
        runs += varint.put(r - 1)
        i += r
    return bytes(lit), bytes(runs)


def rle_decode(lit, runs, syms, cap):
    is_run = [False] * 256
    for s in syms:
        is_run[s] = True
    out = bytearray()
    rp = 0
    for c in lit:
        if len(out) >= cap:
            return None
        if is_run[c]:
            r, k = varint.get(runs, rp, len(runs))
            rp += k
            if r > 0 and len(out) + r >= cap:
                return None
            out += bytes([c]) * (r + 1)
        else:
            out.append(c)
    return bytes(out)
