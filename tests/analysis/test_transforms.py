"""The series' transforms in steps against numpy's in one call: the same
convolutions within the rounding, the same cumulative sums to the bit. A tiny
step size makes the stepped way run on small inputs."""

import numpy as np
import pytest

import vantorix_analysis as va
from vantorix_analysis import _transforms as tr


@pytest.fixture
def small_steps(monkeypatch):
    monkeypatch.setattr(tr, "ONE_CALL", 64)


@pytest.mark.parametrize("length", [128, 192, 250, 343 * 2, 1000, 1024])
def test_a_convolution_in_steps_is_numpys(small_steps, length):
    rng = np.random.default_rng(length)
    a, b = rng.random(length // 2), rng.random(length // 3)
    a, b = a / a.sum(), b / b.sum()
    size = len(a) + len(b) - 1
    got = tr.convolve(a, tr.transform(b, length), size)
    assert np.abs(got - np.convolve(a, b)).max() < 1e-15
    # A power by squaring, against the kernel convolved with itself.
    cubed = tr.restore(tr.transform(b, length).power(3), 3 * len(b) - 2)
    assert np.abs(cubed - np.convolve(np.convolve(b, b), b)).max() < 1e-15


def test_the_sums_in_steps_are_numpys(small_steps):
    rng = np.random.default_rng(3)
    p = rng.random(1000) ** 8
    p /= p.sum()
    cumulative = np.cumsum(p)
    levels = [0.05, 0.5, 0.95, 2.0]
    assert tr.first_reaching(p, levels) == [
        int(np.searchsorted(cumulative, level)) for level in levels
    ]
    assert tr.total(p) == pytest.approx(p.sum(), rel=1e-15)
    assert np.array_equal(tr.divided(p, 7.0), p / 7.0)


def test_a_series_in_steps_gives_the_figures_of_one_in_single_calls(monkeypatch):
    one_call = va.series(1, 100, 10, 20, 300, bankroll=100)
    monkeypatch.setattr(tr, "ONE_CALL", 256)
    stepped = va.series(1, 100, 10, 20, 300, bankroll=100)
    assert np.abs(stepped.probabilities - one_call.probabilities).max() <= one_call.error_bound
    assert np.abs(stepped.ruin_by_session - one_call.ruin_by_session).max() <= 1e-12
    assert (stepped.q05, stepped.q50, stepped.q95) == (one_call.q05, one_call.q50, one_call.q95)
