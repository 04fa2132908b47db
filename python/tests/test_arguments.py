"""Flags, orders and sizes are checked before the data are touched: a wrong
type is a TypeError, a bad value a ValueError (tessaloom.Error for flags),
and no message quotes the data."""
import numpy as np
import pytest

import tessaloom
from tessaloom import range as ac
from tessaloom import rans8, rans16

# Large enough that a message quoting repr(data) could not stay short, and
# marked so that a quote of any part of it shows.
DATA = b"SECRET" * 200_000

# (value, exception): refused by both rans16 and range.
BAD_FLAGS = [
    ("x", TypeError), (1.0, TypeError), (None, TypeError), (b"\x01", TypeError),
    ([1], TypeError), (np.float64(1), TypeError),
    (-1, tessaloom.Error), (-0x100, tessaloom.Error),
    (0xFFFF, tessaloom.Error),        # order bits 3, among others
    (0x02, tessaloom.Error), (0x03, tessaloom.Error), (0x43, tessaloom.Error),
    (0x40000, tessaloom.Error),       # past the 4x16 steering bits
    (1 << 31, tessaloom.Error), (1 << 40, tessaloom.Error),
    (1 << 100, ValueError),           # past 64 bits
]

# Refused by the arithmetic codec only: bits that mean something to the 4x16 one.
BAD_RANGE_ONLY = [0x04, 0x05,                                   # FLAG_EXT
                  0x10000, 0x20000, 0x10009]                    # 4x16 steering bits: >255 columns


def check_message(exc):
    text = str(exc.value)
    assert len(text) < 120, text
    assert "SECRET" not in text and "b'" not in text, text


@pytest.mark.parametrize("value,error", BAD_FLAGS)
@pytest.mark.parametrize("mod", [rans16, ac], ids=["rans16", "range"])
def test_bad_flags_are_refused_with_a_short_message(mod, value, error):
    for call in (lambda: mod.compress(DATA, value), lambda: mod.compress_bound(100, value)):
        with pytest.raises(error) as exc:
            call()
        check_message(exc)
        if error is not TypeError:
            assert not isinstance(exc.value, TypeError)


@pytest.mark.parametrize("value", BAD_RANGE_ONLY)
def test_range_refuses_the_bits_it_does_not_define(value):
    with pytest.raises(tessaloom.Error) as exc:
        ac.compress(DATA, value)
    check_message(exc)


@pytest.mark.parametrize("flags", [0, 1, 0x05, 0xC5, 0x89 | (7 << 8), 0xFFFF & ~0x02,
                                   rans16.STRIPE_O1_ONLY | rans16.AUTO_WIDE32 | 0xFD | (255 << 8),
                                   True, np.uint8(0x45), np.int64(0x41)])
def test_every_defined_flag_word_is_accepted(inputs, flags):
    data = inputs["quals"]
    assert rans16.uncompress(rans16.compress(data, flags)) == data
    if not int(flags) & 0x30004 and (int(flags) >> 8) <= 255:
        assert ac.uncompress(ac.compress(data, flags)) == data


def test_flags_are_checked_before_the_data():
    # A bad flags word wins over bad data: the data are never converted.
    for mod in (rans16, ac):
        with pytest.raises(TypeError, match="flags"):
            mod.compress(object(), "x")
        with pytest.raises(tessaloom.Error, match="flags"):
            mod.compress(object(), -1)


@pytest.mark.parametrize("order,error", [(2, ValueError), (-1, ValueError), (1 << 40, ValueError),
                                         ("1", TypeError), (1.0, TypeError)])
def test_rans8_orders_other_than_0_and_1_are_refused(order, error):
    with pytest.raises(error) as exc:
        rans8.compress(DATA, order)
    check_message(exc)


@pytest.mark.parametrize("size,error", [("x", TypeError), (1.5, TypeError), (-1, ValueError),
                                        (1 << 32, ValueError), (1 << 80, ValueError)])
def test_bad_sizes_are_refused_with_a_short_message(size, error):
    stream = rans16.compress(DATA, rans16.NOSIZE)
    for call in (lambda: rans16.uncompress(stream, size=size), lambda: ac.uncompress(stream, size=size),
                 lambda: rans16.compress_bound(size)):
        with pytest.raises(error) as exc:
            call()
        check_message(exc)
