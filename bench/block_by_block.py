"""The way series() played a bankroll before, kept to be timed beside it: the
part of the bankroll far above the loss limit carried 16 sessions at a time by
one transform over the whole, growing array, the rest stepped session by
session (quadratic in the sessions)."""

import math

import numpy as np

from vantorix_analysis import _series
from vantorix_analysis._transforms import fast_length

BLOCK = 16


def convolve(a, transform, length):
    out = np.fft.irfft(np.fft.rfft(a, length) * transform, length)
    return np.maximum(out, 0.0, out=out)


def ruin_by_session(base_unit, initial_balance, goal, max_loss, sessions, bankroll):
    """The chance that the bankroll no longer covers the loss limit after each
    session, as series(..., bankroll=bankroll).ruin_by_session gives it."""
    result = _series.exact(base_unit, initial_balance, goal, max_loss)
    results, chances = _series.session_lattice(result, initial_balance)
    loss = _series.cents(round(max_loss, 2))
    step = math.gcd(*(int(r) for r in results))
    lowest = int(results[0]) // step
    width = (int(results[-1]) - int(results[0])) // step + 1
    drop = -lowest
    first = (_series.cents(round(bankroll, 2)) - loss) // step
    one = np.zeros(width)
    np.add.at(one, (results // step) - lowest, chances)
    alive = np.zeros(first + 1)
    alive[first] = 1.0
    ruined = np.zeros(sessions)
    near_length = fast_length(BLOCK * drop + BLOCK * (width - 1 - drop) + width)
    near_transform = np.fft.rfft(one, near_length)
    far_transforms = {}
    played = 0
    while played < sessions:
        m = min(BLOCK, sessions - played)
        cut = m * drop
        near, far = alive[:cut], alive[cut:]
        carried = None
        if far.any():
            length = 1 << (len(far) + m * (width - 1) - 1).bit_length()
            if (length, m) not in far_transforms:
                far_transforms[length, m] = np.fft.rfft(one, length) ** m
            carried = convolve(far, far_transforms[length, m], length)[: len(far) + m * (width - 1)]
        for k in range(m):
            moved = convolve(near, near_transform, near_length)[: len(near) + width - 1]
            ruined[played + k] = moved[:drop].sum()
            near = moved[drop:]
        if carried is None:
            alive = near
        else:
            alive = carried
            alive[: len(near)] += near
        played += m
    return np.cumsum(ruined)
