"""Variable-length unsigned 32-bit integers: 7-bit groups, most significant
group first, bit 0x80 set on every byte except the last."""

MASK32 = 0xFFFFFFFF


def put(v):
    """Bytes of v (0 <= v < 2**32); leading zero groups are omitted."""
    assert 0 <= v <= MASK32
    groups = [v & 0x7F]
    v >>= 7
    while v:
        groups.append(v & 0x7F)
        v >>= 7
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


def get(buf, pos, end=None):
    """Reads a value at buf[pos]; end is the first index not to be read
    (None: unbounded).  Returns (value, bytes consumed).

    Unbounded or with more than five bytes of room, up to six bytes are taken
    (the sixth without looking at its top bit).  With five bytes of room or
    less, reading stops at a byte with a clear top bit or at the bound, and an
    unterminated value is returned as it stands.  Bits pushed above bit 31
    are lost."""
    if end is None or end - pos > 5:
        v, k = 0, 0
        while True:
            b = buf[pos + k]
            v = ((v << 7) | (b & 0x7F)) & MASK32
            k += 1
            if not (b & 0x80) or k == 6:
                return v, k
    if pos >= end:
        return 0, 0
    v, k = 0, 0
    while True:
        b = buf[pos + k]
        v = ((v << 7) | (b & 0x7F)) & MASK32
        k += 1
        if not (b & 0x80) or pos + k >= end:
            return v, k
