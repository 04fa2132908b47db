"""Kernels of the 4x16 rANS codec: 12-bit (order 0) or 10/12-bit (order 1)
probabilities, states in [2**15, 2**31), 16-bit renormalisation words, 4 or
32 interleaved states.

A block is: frequency table, initial decoder states (32-bit little-endian,
state 0 first), then the renormalisation words (16-bit little-endian) in the
order the decoder consumes them, i.e. the reverse of the order the encoder
emits them while it codes the input backwards."""

import struct

import freq16
from freq16 import TableError

L = 1 << 15
MASK32 = 0xFFFFFFFF


class BlockError(Exception):
    """A block the decoders must reject."""


def encode_step(x, f, c, shift, words):
    """Codes one symbol (frequency f, start c, total 2**shift) into state x,
    emitting first the low word of x when x >= f * 2**(31 - shift) so that
    the result stays below 2**31."""
    if x >= f << (31 - shift):
        words.append(x & 0xFFFF)
        x >>= 16
    return (x // f << shift) + x % f + c


def finish(table, states, words):
    out = bytearray(table)
    for x in states:
        out += struct.pack("<I", x)
    for w in reversed(words):
        out += struct.pack("<H", w)
    return bytes(out)


# ---------------------------------------------------------------- order 0

def enc_o0(data, lanes):
    """Order-0 block; position k is coded by state k mod lanes, the input
    being coded from its last byte to its first."""
    n = len(data)
    if n == 0:
        return b""
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    table, F = freq16.write_o0(counts, n)
    starts, cum = [0] * 256, 0
    for j in range(256):
        starts[j] = cum
        cum += F[j]
    # The record arithmetic must agree with the plain division form.
    for j in range(256):
        if F[j]:
            rec = freq16.coder(F[j], starts[j], 12)
            for x in (L, rec[0] - 1, (rec[0] >> 1) + 7):
                if x >= L and x < rec[0]:
                    assert freq16.coder_step(x, rec) == (x // F[j] << 12) + x % F[j] + starts[j]
    R = [L] * lanes
    words = []
    for k in range(n - 1, -1, -1):
        s = data[k]
        R[k % lanes] = encode_step(R[k % lanes], F[s], starts[s], 12, words)
    return finish(table, R, words)


def enc_o0_x4(data):
    return enc_o0(data, 4)


def enc_o0_x32(data):
    return enc_o0(data, 32)


class WordReader:
    """Renormalisation words; a word is taken only while two bytes remain."""

    def __init__(self, buf, pos, end):
        self.buf, self.pos, self.end = buf, pos, end

    def renorm(self, x):
        if x < L and self.pos + 2 <= self.end:
            x = (x << 16) | self.buf[self.pos] | (self.buf[self.pos + 1] << 8)
            self.pos += 2
        return x & MASK32


def read_states(buf, pos, end, lanes):
    if pos + 4 * lanes > end:
        raise BlockError("states")
    R = list(struct.unpack_from("<%dI" % lanes, buf, pos))
    if min(R) < L:
        raise BlockError("state below bound")
    return R, pos + 4 * lanes


def dec_o0(block, n, lanes):
    """Decodes n bytes from an order-0 block of 4 or 32 lanes.  The 32-way
    layout leaves the n mod 32 trailing positions to the lookup alone."""
    end = len(block)
    if n > 0x7FFFFFFE or end < 16:
        raise BlockError("size")
    limit = end - 8 if lanes == 4 else end
    try:
        F, slots, starts, pos = freq16.read_o0(block, 0, limit)
    except TableError as e:
        raise BlockError(str(e))
    if pos + 16 > end:
        raise BlockError("states")
    R, pos = read_states(block, pos, end, lanes)
    rd = WordReader(block, pos, end)
    out = bytearray(n)
    full = n if lanes == 4 else n - n % 32
    for k in range(full):
        i = k % lanes
        x = R[i]
        m = x & 0xFFF
        s = slots[m]
        out[k] = s
        x = F[s] * (x >> 12) + m - starts[s]
        if lanes == 4:
            R[i] = rd.renorm(x)
        else:
            R[i] = x
            if i == 31:
                R = [rd.renorm(v) for v in R]
    for k in range(full, n):
        out[k] = slots[R[k % 32] & 0xFFF]
    return bytes(out)


def dec_o0_x4(block, n):
    return dec_o0(block, n, 4)


def dec_o0_x32(block, n):
    return dec_o0(block, n, 32)


# ---------------------------------------------------------------- order 1

def segments(n, lanes):
    """(start, end) of the stream of every state; the last takes the rest."""
    q = n // lanes
    return [(k * q, (k + 1) * q if k < lanes - 1 else n) for k in range(lanes)]


def enc_o1(data, lanes):
    """Order-1 block.  State k codes its own contiguous segment, whose first
    byte is coded in context 0 and every other byte in the context of the
    byte before it.  Coding runs backwards: the last segment's trailing bytes
    first, then one position of every segment at a time (highest state
    first), the segments' first bytes last."""
    n = len(data)
    if n < (4 if lanes == 4 else 32):
        return None
    table, shift, coders = freq16.write_o1(data, lanes, enc_o0_x4)
    q = n // lanes
    R = [L] * lanes
    words = []

    def code(lane, pos):
        ctx = 0 if pos == lane * q else data[pos - 1]
        freqs, starts = coders[ctx]
        s = data[pos]
        R[lane] = encode_step(R[lane], freqs[s], starts[s], shift, words)

    for pos in range(n - 1, lanes * q - 1, -1):
        code(lanes - 1, pos)
    for i in range(q - 1, -1, -1):
        for lane in range(lanes - 1, -1, -1):
            code(lane, lane * q + i)
    return finish(table, R, words)


def enc_o1_x4(data):
    return enc_o1(data, 4)


def enc_o1_x32(data):
    return enc_o1(data, 32)


def dec_o1(block, n, lanes):
    end = len(block)
    if n > 0x7FFFFFFE or end < (16 if lanes == 4 else 128):
        raise BlockError("size")
    try:
        shift, rows, pos = freq16.read_o1(block, 0, end, dec_o0_x4_checked)
    except TableError as e:
        raise BlockError(str(e))
    mask = (1 << shift) - 1
    R, pos = read_states(block, pos, end, lanes)
    rd = WordReader(block, pos, end)
    out = bytearray(n)
    q = n // lanes
    ctx = [0] * lanes

    def step(lane, p):
        x = R[lane]
        row = rows[ctx[lane]]
        if row is None:
            raise BlockError("context without slots")
        slots, freqs, starts = row
        m = x & mask
        s = slots[m]
        out[p] = s
        R[lane] = (m + freqs[s] * (x >> shift) - starts[s]) & MASK32
        ctx[lane] = s

    for i in range(q):
        for lane in range(lanes):
            step(lane, lane * q + i)
        for lane in range(lanes):
            R[lane] = rd.renorm(R[lane])
    for p in range(lanes * q, n):
        step(lanes - 1, p)
        R[lanes - 1] = rd.renorm(R[lanes - 1])
    return bytes(out)


def dec_o0_x4_checked(block, n):
    try:
        return dec_o0_x4(block, n)
    except BlockError as e:
        raise TableError("compressed table: " + str(e))


def dec_o1_x4(block, n):
    return dec_o1(block, n, 4)


def dec_o1_x32(block, n):
    return dec_o1(block, n, 32)
