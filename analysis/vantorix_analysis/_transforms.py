"""Convolutions of chances by Fourier transforms, and sums over them, in steps
short enough that Ctrl-C is heard between them: numpy's transform of millions
of points runs for a second or more in one call, with no look at signals. The
transforms take a `tick(points)`, told the points of each step as it is done."""

import math
from collections.abc import Callable, Sequence

import numpy as np
import numpy.typing as npt

type Array = npt.NDArray[np.float64]
type Complex = npt.NDArray[np.complex128]
type Tick = Callable[[int], object]

# A transform of at most this many points runs in one call (about 20 ms here);
# a longer one goes as rows and columns of a matrix, each step about this large.
ONE_CALL = 1 << 20


def fast_length(n: int) -> int:
    """The smallest 2^a 3^b 5^c at least n: lengths the transforms handle fastest."""
    best = 1 << max(0, (n - 1).bit_length())
    fives = 1
    while fives < best:
        threes = fives
        while threes < best:
            length = threes
            while length < n:
                length *= 2
            best = min(best, length)
            threes *= 3
        fives *= 5
    return best


def _quiet(points: int) -> None:
    pass


class Spectrum:
    """The transform of a real sequence at `length` points: numpy's rfft for a
    short one; for a long one, the complex transform laid out as a matrix
    values[k1, k2] = X[k1 + n1 k2] (the order its steps leave it in, which a
    product and the inverse take as it is)."""

    __slots__ = ("length", "values")

    def __init__(self, length: int, values: Complex) -> None:
        self.length = length
        self.values = values

    def times(self, other: "Spectrum", tick: Tick = _quiet) -> "Spectrum":
        out = np.empty_like(self.values)
        for rows in _row_steps(self.values):
            np.multiply(self.values[rows], other.values[rows], out=out[rows])
            tick(out[rows].size)
        return Spectrum(self.length, out)

    def power(self, m: int, tick: Tick = _quiet) -> "Spectrum":
        # By squaring: numpy's own power of a complex array takes a logarithm and an
        # exponential for powers of 100 or more, ten times the time and less exact.
        out = np.empty_like(self.values)
        for rows in _row_steps(self.values):
            base = self.values[rows].copy()
            result: Complex | None = None
            left = m
            while left:
                if left & 1:
                    result = (
                        base.copy() if result is None else np.multiply(result, base, out=result)
                    )
                left >>= 1
                if left:
                    np.multiply(base, base, out=base)
            out[rows] = result
            tick(base.size)
        return Spectrum(self.length, out)


def _row_steps(values: Complex) -> list[slice]:
    """Slices of rows of about ONE_CALL values each."""
    if values.ndim == 1:
        return [slice(None)]
    per = max(1, ONE_CALL // values.shape[1])
    return [slice(r, r + per) for r in range(0, values.shape[0], per)]


def _column_steps(values: Complex) -> list[slice]:
    per = max(1, ONE_CALL // values.shape[0])
    return [slice(c, c + per) for c in range(0, values.shape[1], per)]


def _steps(size: int) -> list[slice]:
    return [slice(start, min(size, start + ONE_CALL)) for start in range(0, size, ONE_CALL)]


def _split(length: int) -> tuple[int, int]:
    """n1 n2 = length, n1 the divisor nearest below its square root."""
    n1 = math.isqrt(length)
    while length % n1:
        n1 -= 1
    return n1, length // n1


_twiddle_cache: dict[int, Complex] = {}


def _twiddles(rows: slice, n1: int, n2: int, length: int, sign: int) -> Complex:
    """exp(sign 2 pi i k1 j2 / length) for k1 in rows and j2 < n2 (k1 j2 is below
    length): rows of a table kept for the last two lengths, which the transforms
    of one convolution share."""
    table = _twiddle_cache.get(length)
    if table is None:
        table = np.empty((n1, n2), dtype=complex)
        j2 = np.arange(n2, dtype=np.int64)[None, :]
        for part in _row_steps(table):
            k1 = np.arange(part.start, min(part.stop, n1), dtype=np.int64)[:, None]
            angle = (-2 * math.pi / length) * (k1 * j2)
            table[part].real = np.cos(angle)
            table[part].imag = np.sin(angle)
        while len(_twiddle_cache) >= 2:
            _twiddle_cache.pop(next(iter(_twiddle_cache)))
        _twiddle_cache[length] = table
    return table[rows] if sign < 0 else table[rows].conj()


def transform(a: Array, length: int, tick: Tick = _quiet) -> Spectrum:
    """The Spectrum of `a` (real, at most `length` long) at `length` points."""
    if length <= ONE_CALL:
        values = np.fft.rfft(a, length)
        tick(length)
        return Spectrum(length, values)
    n1, n2 = _split(length)
    flat = np.zeros(length, dtype=np.result_type(a.dtype, complex))
    for part in _steps(len(a)):
        flat[part] = a[part]
    values = flat.reshape(n1, n2)  # values[j1, j2] = x[j1 n2 + j2]
    for columns in _column_steps(values):
        values[:, columns] = np.fft.fft(values[:, columns], axis=0)
        tick(values[:, columns].size // 2)
    for rows in _row_steps(values):
        values[rows] = np.fft.fft(values[rows] * _twiddles(rows, n1, n2, length, -1), axis=1)
        tick(values[rows].size // 2)
    return Spectrum(length, values)


def restore(spectrum: Spectrum, size: int, *, in_place: bool = False, tick: Tick = _quiet) -> Array:
    """The first `size` points of the sequence whose Spectrum this is, rounding's
    negatives set to 0; `in_place` lets a long one's values be overwritten."""
    length = spectrum.length
    if length <= ONE_CALL:
        out = np.fft.irfft(spectrum.values, length)[:size]
        tick(length)
        return np.maximum(out, 0.0, out=out)
    n1, n2 = spectrum.values.shape
    values = spectrum.values
    if not in_place:
        values = np.empty_like(values)
        for rows in _row_steps(values):
            values[rows] = spectrum.values[rows]
    # The forward steps undone in reverse order, each by its inverse.
    for rows in _row_steps(values):
        values[rows] = np.fft.ifft(values[rows], axis=1) * _twiddles(rows, n1, n2, length, 1)
        tick(values[rows].size // 2)
    for columns in _column_steps(values):
        values[:, columns] = np.fft.ifft(values[:, columns], axis=0)
        tick(values[:, columns].size // 2)
    flat = values.reshape(-1)
    out = np.empty(size, dtype=flat.real.dtype)
    for part in _steps(size):
        np.maximum(flat[part].real, 0.0, out=out[part])
    return out


def convolve(a: Array, kernel: Spectrum, size: int, tick: Tick = _quiet) -> Array:
    """a * b for b given by its Spectrum, of which the first `size` points are kept."""
    spectrum = transform(a, kernel.length, tick).times(kernel)
    return restore(spectrum, size, in_place=True, tick=tick)


def total(a: Array) -> float:
    """a.sum(), in steps for a long one."""
    if len(a) <= ONE_CALL:
        return a.sum()
    return math.fsum(a[part].sum() for part in _steps(len(a)))


def divided(a: npt.NDArray[np.generic], by: float) -> Array:
    """a / by, in steps."""
    out = np.empty(len(a), dtype=np.result_type(a.dtype, float))
    for part in _steps(len(a)):
        np.divide(a[part], by, out=out[part])
    return out


def first_reaching(a: Array, levels: Sequence[float]) -> list[int]:
    """For each of the ascending `levels`, the first index where np.cumsum(a)
    reaches it (len(a) where it never does), the sums made in the same order."""
    found: list[int] = []
    running: float | None = None
    at = 0
    for part in _steps(len(a)):
        chunk = a[part].copy()
        if running is not None:
            chunk[0] += running  # so each chunk goes on from the last one's sum
        cumulative = np.cumsum(chunk)
        while len(found) < len(levels) and cumulative[-1] >= levels[len(found)]:
            found.append(at + int(np.searchsorted(cumulative, levels[len(found)])))
        running = cumulative[-1]
        at = part.stop
    return found + [len(a)] * (len(levels) - len(found))
