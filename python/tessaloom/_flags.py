"""Flag arithmetic shared by the codecs that stripe their input."""


def stripes(n: int) -> int:
    """Flag bits for a striped stream of ``n`` interleaved columns (1..255;
    combine with STRIPE)."""
    if not 1 <= n <= 255:
        raise ValueError("stripe count must be between 1 and 255")
    return n << 8
