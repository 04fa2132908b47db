"""The 4x16 container: flags byte, stored length, packing and run-length
sections, one kernel block or the data as they are; or N interleaved
columns each stored as such a stream behind an index."""

import rans16
import transforms
import varint

ORDER = 0x01
ORDER_MASK = 0x03
WIDE32 = 0x04
STRIPE = 0x08
NOSIZE = 0x10
CAT = 0x20
RLE = 0x40
PACK = 0x80
STRIPE_O1_ONLY = 0x10000
AUTO_WIDE32 = 0x20000


class StreamError(Exception):
    pass


def compress_bound(size, flags):
    x = size * 1.05
    if flags & 0xFF:
        x += 198147
        x += 4
        x += 771
        x += 4
    else:
        x += 771
        x += 4
    if flags & PACK:
        x += 1
    if flags & RLE:
        x += 776
    x += 20
    if flags & WIDE32:
        x += 112
    if flags & STRIPE:
        x += 5 * (((flags >> 8) & 0xFF) or 4) + 1
    r = int(x)
    return (((r + 1) & ~1) + 2) & 0xFFFFFFFF


def encoder(order, wide):
    if wide:
        return rans16.enc_o1_x32 if order else rans16.enc_o0_x32
    return rans16.enc_o1_x4 if order else rans16.enc_o0_x4


def decoder(order, wide):
    if wide:
        return rans16.dec_o1_x32 if order else rans16.dec_o0_x32
    return rans16.dec_o1_x4 if order else rans16.dec_o0_x4


def columns(n, N):
    """(length, start) of every column: the first n mod N are one longer."""
    lens = [n // N + (1 if i < n % N else 0) for i in range(N)]
    starts, s = [], 0
    for ln in lens:
        starts.append(s)
        s += ln
    return lens, starts


def compress(data, flags):
    """The stream for a caller that gives the worst-case bound of room."""
    n_in = len(data)
    w = flags
    if w & AUTO_WIDE32 and n_in > 49999:
        if not w & STRIPE:
            w |= WIDE32
    elif n_in <= 20:
        w &= ~(STRIPE | WIDE32)
    elif n_in <= 1000:
        w &= ~WIDE32
    if w & STRIPE:
        return _striped(data, w)
    if w & CAT:
        return bytes([CAT]) + varint.put(n_in) + bytes(data)
    return _main(data, w)


def _main(data, w):
    n_in = len(data)
    f0 = w & 0xFF
    head = varint.put(n_in) if not f0 & NOSIZE else b""
    d = bytes(data)
    skip_rle = False
    if f0 & PACK:
        if not d:
            f0 &= ~(PACK | RLE)
            skip_rle = True
        else:
            meta, packed = transforms.pack_symbols(d)
            if len(meta) == 1 and meta[0] > 16:
                f0 &= ~PACK
            else:
                head += meta + varint.put(len(packed))
                d = packed
    if f0 & RLE and not skip_rle:
        if not d:
            f0 &= ~RLE
        else:
            syms = transforms.rle_choose(d)
            lit, runs = transforms.rle_encode(d, syms)
            meta = bytes([len(syms) & 0xFF]) + bytes(syms) + runs
            M, Lc = len(meta), len(lit)
            if not M + Lc < 0.99 * len(d):
                f0 &= ~RLE
            else:
                block = encoder(0, f0 & WIDE32)(meta)
                if len(block) < M:
                    head += varint.put(2 * M) + varint.put(Lc) + varint.put(len(block)) + block
                else:
                    head += varint.put(2 * M + 1) + varint.put(Lc) + meta
                d = lit
    if w & ORDER_MASK and n_in <= 7:
        f0 &= ~ORDER
    block = encoder(f0 & ORDER, f0 & WIDE32)(d)
    if block is None or len(block) >= len(d):
        f0 = (f0 & ~ORDER_MASK) | CAT
        block = d
    return bytes([f0]) + head + block


def _striped(data, w):
    n_in = len(data)
    N = ((w >> 8) & 0xFF) or 4
    lens, _ = columns(n_in, N)
    out = bytearray([w & 0xFF & ~NOSIZE]) + varint.put(n_in) + bytes([N])
    body = bytearray()
    cands = [c for c in (0x01, 0x40, 0x80, 0x00) if w & c == c]
    if w & STRIPE_O1_ONLY:
        cands = [c for c in cands if c & ORDER]
        if not cands:
            return None
    for i in range(N):
        col = bytes(data[i::N])
        assert len(col) == lens[i]
        best = None
        for c in cands:
            s = compress(col, c | (w & WIDE32) | NOSIZE)
            if best is None or len(s) < len(best):
                best = s
        out += varint.put(len(best))
        body += best
    return bytes(out + body)


def uncompress(stream, out_len=None):
    """Decodes a stream (out_len: the length of a stream without a stored
    one).  Raises StreamError for the streams a decoder must refuse."""
    try:
        return _uncompress(stream, out_len)
    except (IndexError, rans16.BlockError) as e:
        raise StreamError(str(e))


def _uncompress(s, out_len):
    end = len(s)
    if end == 0:
        raise StreamError("empty")
    f = s[0]
    p = 1
    if f & STRIPE:
        n, k = varint.get(s, p, end)
        p += k
        if p >= end or s[p] == 0:
            raise StreamError("column count")
        N = s[p]
        p += 1
        lens, starts = columns(n, N)
        sizes = []
        for _ in range(N):
            if p >= end:
                raise StreamError("index")
            v, k = varint.get(s, p, end)
            p += k
            if v == 0 or v > end or p > end:
                raise StreamError("column size")
            sizes.append(v)
        if p + sum(sizes) > end:
            raise StreamError("columns overrun")
        cols = []
        for i in range(N):
            sub = s[p:p + sizes[i]]
            if sub and sub[0] & STRIPE:
                raise StreamError("nested stripes")
            c = _uncompress(sub, lens[i])
            if len(c) != lens[i]:
                raise StreamError("column length")
            cols.append(c)
            p += sizes[i]
        return bytes(cols[k % N][k // N] for k in range(n))
    if f & NOSIZE:
        if out_len is None:
            raise StreamError("no length")
        n = out_len
    else:
        n, k = varint.get(s, p, end)
        p += k
    X = n
    unpack = None
    if f & PACK:
        count = s[p] if p < end else None
        k, unpack = transforms.unpack(s, p, end)
        if k == 0:
            raise StreamError("packing metadata")
        p += k
        X, k = varint.get(s, p, end)
        p += k
        if X > n:
            raise StreamError("packed length")
    rle = None
    if f & RLE:
        A, k = varint.get(s, p, end)
        p += k
        Lc, k = varint.get(s, p, end)
        p += k
        if Lc > X:
            raise StreamError("literal count")
        M = A >> 1
        if A & 1:
            meta = s[p:p + M]
            p += len(meta)
        else:
            C, k = varint.get(s, p, end)
            p += k
            meta = decoder(0, f & WIDE32)(s[p:], M)
            p += C
            if p > end:
                raise StreamError("metadata overrun")
        rle = meta
        X = Lc
    if p < end:
        if f & CAT:
            if end - p < X:
                raise StreamError("stored payload short")
            d = bytes(s[p:p + X])
        else:
            d = decoder(f & ORDER, f & WIDE32)(s[p:], X)
    else:
        d = b""
    if rle is not None:
        if len(rle) == 0:
            raise StreamError("no run metadata")
        ns = rle[0] or 256
        if len(rle) < 1 + ns:
            raise StreamError("run metadata short")
        d = transforms.rle_decode(d, rle[1 + ns:], rle[1:1 + ns], n)
        if d is None:
            raise StreamError("runs")
    if unpack is not None:
        one_per_byte = count == 0 or count > 16
        d = unpack(d, len(d) if one_per_byte else n)
        if d is None:
            raise StreamError("unpack")
    if len(d) != n:
        raise StreamError("decoded length differs from the stored one")
    return d
