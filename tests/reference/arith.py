"""The adaptive arithmetic codec: a byte-wise range coder with carry
propagation, adaptive frequency models kept in rough descending order,
payload coders of order 0 / 1 with optional run models, and its container."""

from fractions import Fraction

import transforms
import varint

MASK32 = 0xFFFFFFFF
TOP = 1 << 24
MAX_FREQ = 65519
STEP = 16


class Encoder:
    def __init__(self):
        self.low, self.range, self.carry, self.cache, self.ff = 0, MASK32, 0, 0, 0
        self.out = bytearray()

    def encode(self, cum, freq, total):
        r = self.range // total
        new = (self.low + cum * r) & MASK32
        if new < self.low:
            self.carry = 1
        self.low = new
        self.range = r * freq
        while self.range < TOP:
            self.range = (self.range << 8) & MASK32
            self.shift_low()

    def shift_low(self):
        # A byte is held back while it may still receive a carry; 0xFF bytes
        # behind it are counted and released with it.
        if self.low < 0xFF000000 or self.carry:
            self.out.append((self.cache + self.carry) & 0xFF)
            self.out += bytes([(self.carry - 1) & 0xFF]) * self.ff
            self.ff = 0
            self.cache = self.low >> 24
        else:
            self.ff += 1
        self.low = (self.low << 8) & MASK32
        self.carry = 0

    def finish(self):
        for _ in range(5):
            self.shift_low()
        return bytes(self.out)


class Decoder:
    def __init__(self, buf, pos, end):
        self.buf, self.end, self.range = buf, end, MASK32
        if end - pos >= 5:
            self.code = int.from_bytes(buf[pos + 1:pos + 5], "big")
            self.pos = pos + 5
        else:
            self.code, self.pos = 0, end

    def get_freq(self, total):
        if total and self.range >= total:
            self.range //= total
            return self.code // self.range
        return 0

    def decode(self, cum, freq):
        self.code = (self.code - cum * self.range) & MASK32
        self.range = (self.range * freq) & MASK32
        while self.range < TOP and self.pos < self.end:
            self.code = ((self.code << 8) + self.buf[self.pos]) & MASK32
            self.range = (self.range << 8) & MASK32
            self.pos += 1


class Model:
    def __init__(self, nsym, m):
        self.f = [1] * m + [0] * (nsym - m)
        self.s = list(range(nsym))
        self.total = m

    def update(self, e):
        self.f[e] += STEP
        self.total += STEP
        if self.total > MAX_FREQ:
            self.total = 0
            for i in range(len(self.f)):
                if self.f[i] == 0:
                    break
                self.f[i] -= self.f[i] >> 1
                self.total += self.f[i]
        if e > 0 and self.f[e - 1] < self.f[e]:
            self.f[e - 1], self.f[e] = self.f[e], self.f[e - 1]
            self.s[e - 1], self.s[e] = self.s[e], self.s[e - 1]

    def encode(self, enc, sym):
        e = self.s.index(sym)
        enc.encode(sum(self.f[:e]), self.f[e], self.total)
        self.update(e)

    def decode(self, dec):
        f = dec.get_freq(self.total)
        if f > MAX_FREQ:
            return 0
        cum = 0
        for e in range(len(self.f)):
            if cum + self.f[e] > f:
                break
            cum += self.f[e]
        else:
            return 0
        dec.decode(cum, self.f[e])
        sym = self.s[e]
        self.update(e)
        return sym


class Family(dict):
    """Models created on first use, each as freshly initialised."""

    def __init__(self, nsym, m):
        super().__init__()
        self.nsym, self.m = nsym, m

    def __missing__(self, k):
        model = self[k] = Model(self.nsym, self.m)
        return model


def next_run_ctx(k, c):
    return 256 if k == c else k + 1 if k <= 256 else 257


def payload_encode(data, order, rle):
    m = (max(data) + 1) if data else 1
    enc = Encoder()
    lits = Family(256, m)
    runs = Family(258, 4)
    ctx, i, n = 0, 0, len(data)
    while i < n:
        c = data[i]
        lits[ctx if order else 0].encode(enc, c)
        ctx = c
        i += 1
        if not rle:
            continue
        r = 0
        while i + r < n and data[i + r] == c:
            r += 1
        i += r
        k = c
        while True:
            runs[k].encode(enc, min(r, 3))
            k = next_run_ctx(k, c)
            if r <= 2:
                break
            r -= 3
            if r == 0:
                runs[k].encode(enc, 0)
                break
    return bytes([m & 0xFF]) + enc.finish()


def payload_decode(buf, pos, end, n, order, rle):
    m = buf[pos] or 256
    dec = Decoder(buf, pos + 1, end)
    lits = Family(256, m)
    runs = Family(258, 4)
    out = bytearray()
    ctx = 0
    while len(out) < n:
        c = lits[ctx if order else 0].decode(dec)
        ctx = c
        out.append(c)
        if not rle:
            continue
        t, k = 0, c
        while True:
            s = runs[k].decode(dec)
            t += s
            k = next_run_ctx(k, c)
            if not (s == 3 and t < n):
                break
        out += bytes([c]) * min(t, n - len(out))
    return bytes(out)


# ---------------------------------------------------------------- container

ORDER_MASK, EXT, STRIPE, NOSIZE, CAT, RLE, PACK = 0x03, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80


def compress_bound(size, flags):
    x = size * 1.05
    if flags == 0:
        x += 771
        x += 4
        x += 0
        x += 5
    else:
        x += 198147
        x += 4
        x += 771
        x += 4
        x += 1 if flags & PACK else 0
        if flags & RLE:
            x += 776
        x += 5
    return int(x)


def payload_limit(n):
    # n * 1.05 + 771 rounded once, as a fused multiply-add does.
    x = float(Fraction(n) * Fraction(1.05) + 771)
    x += 4
    x += 0
    x += 5
    return int(x) - 5


ROWS = [(0x01, 0x40, 0x00), (0x01, 0x00), (0x01, 0x80), (0x01, 0x80)]


def compress(data, flags, cap=None):
    """The stream written into a buffer of `cap` bytes (default: the bound)."""
    n_in = len(data)
    if cap is None:
        cap = compress_bound(n_in, flags) & MASK32
    w = flags
    if n_in <= 20:
        w &= ~STRIPE
    if w & STRIPE:
        N = (w >> 8) & 0xFFFFFF or 4
        if N > 255:
            return None
        out = bytearray([w & 0xFF & ~NOSIZE]) + varint.put(n_in) + bytes([N])
        work = 1 + 5 + 1 + 5 * N
        body = bytearray()
        for i in range(N):
            col = bytes(data[i::N])
            best = None
            for c in ROWS[min(i, 3)]:
                if c & 0x01 and not w & ORDER_MASK:
                    continue
                s = compress(col, c | NOSIZE, cap - work - len(body))
                if s is None:
                    return None
                if best is None or len(s) < len(best):
                    best = s
            out += varint.put(len(best))
            body += best
        return bytes(out + body)
    if w & CAT:
        return bytes([CAT]) + varint.put(n_in) + bytes(data)
    f0 = w & 0xFF
    head = varint.put(n_in) if not f0 & NOSIZE else b""
    d = bytes(data)
    vp = 0
    if f0 & PACK:
        if not d:
            f0 &= ~PACK
        else:
            meta, packed = transforms.pack_symbols(d)
            if len(meta) == 1 and meta[0] > 16:
                f0 &= ~PACK
            else:
                vp = len(varint.put(len(packed)))
                head += meta + varint.put(len(packed))
                d = packed
    if f0 & RLE and not d:
        f0 &= ~RLE
    room = cap - 1 - len(head) - vp
    if w & ORDER_MASK and n_in <= 7:
        f0 &= ~ORDER_MASK
    if w & EXT:
        return None
    if room < payload_limit(len(d)):
        size, block = room, None
    else:
        block = payload_encode(d, (f0 & ORDER_MASK) == 1, f0 & RLE)
        size = len(block)
    if size >= len(d):
        f0 = (f0 & ~0x07) | CAT
        block = d
    return bytes([f0]) + head + block
