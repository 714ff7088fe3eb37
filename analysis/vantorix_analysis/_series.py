"""Many sessions played one after another at one setting: the exact distribution
of their total from the exact distribution of one session, with or without a
bankroll that must cover the loss limit before every session."""

import dataclasses
import math
from dataclasses import dataclass, field

import numpy as np

from vantorix_analysis._exact import exact

# The most lattice points a distribution of totals may take: a copy of it in
# doubles is 128 MiB, and a solve holds a few, with their transforms.
MOST_POINTS = 1 << 24
# Every figure of a session within 2**36 keeps its amounts exact in cents
# (bets/native_arith.hpp): so must every session's start.
NATIVE_LIMIT = 2**36
# Sessions the bankroll's evolution advances the part of it far above the loss
# limit by, in one transform.
BLOCK = 16
EPSILON = 2.0**-52


@dataclass(frozen=True)
class SeriesResult:
    """The total result of `sessions` sessions, as exact as doubles allow."""

    sessions: int
    bankroll: float | None
    p_ahead: float  # the total above 0
    p_behind: float  # below 0
    p_even: float
    expected_total: float
    q05: float  # the smallest total whose cumulative chance reaches 5%
    q50: float
    q95: float
    p_beyond_loss_limit: float  # the total below -max_loss
    p_ruined: float | None  # fewer than `sessions` played for want of bankroll
    expected_sessions: float | None
    step: float  # every total is a multiple of it apart from the first
    error_bound: float  # on any chance given here, from the transforms' rounding
    totals: np.ndarray = field(repr=False)  # ascending, one a lattice point
    probabilities: np.ndarray = field(repr=False)
    # [k - 1]: the chance that the bankroll is below max_loss after k sessions.
    ruin_by_session: np.ndarray | None = field(repr=False)
    session: object = field(repr=False)  # the ExactResult of one session


def fast_length(n):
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


def cents(x):
    """An amount kept in cents as the session keeps it, as an int of cents."""
    return round(x * 100)


def refuse_count(name, value):
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value < 1:
        raise ValueError(f"{name} must be a positive int, got {value!r}")


def refuse_amount(name, value):
    if not isinstance(value, int | float) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int or a float, not {type(value).__name__}")
    if not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, got {value!r}")
    if abs(value) > NATIVE_LIMIT:
        raise ValueError(
            f"{name} {value!r} is outside the range of the exact analysis (at most 2**36 in "
            "magnitude)"
        )


# The stop tests compare the balance with start - max_loss + stake and start +
# goal as the interpreter sums them, unrounded: where a sum is not exact, its
# rounding, which moves with the start, decides a balance that meets it to the
# cent. Amounts in quarters are exact doubles, and with such a base unit every
# stake and payout is a quarter too.
QUARTER = 0.25


def refuse_inexact(base_unit, initial_balance, goal, max_loss):
    """Refuses a setting whose sessions may play apart from the first one."""
    for name, value, rounded in (
        ("base_unit", base_unit, base_unit),
        ("initial_balance", initial_balance, None),
        ("goal", goal, None),
        ("max_loss", max_loss, None),
    ):
        if not isinstance(value, int | float) or not math.isfinite(value):
            continue  # exact() refuses it by name
        if rounded is None:
            rounded = round(value, 2)
        if not (rounded / QUARTER).is_integer():
            raise ValueError(
                f"{name} {value!r} is not a multiple of {QUARTER}: the sessions of a series play "
                "alike only where every amount is exact in binary, since the stop tests "
                "compare the balance with start - max_loss + stake and start + goal unrounded, "
                "and at a balance that meets them to the cent their rounding, which moves "
                "with the start, decides; pass the figures in multiples of 0.25"
            )


def session_lattice(result, initial_balance):
    """One session's results in cents, ascending, with their chances summing to 1."""
    start = cents(round(initial_balance, 2))
    results = np.array([cents(b) - start for b, _ in result.final_balance_distribution])
    chances = np.array([p for _, p in result.final_balance_distribution])
    # What the solve left out of one (at most 1e-10, about 1e-14 measured) is
    # spread over the outcomes, so that N sessions do not raise it N-fold.
    return results, chances / math.fsum(chances)


def convolve(a, transform, length):
    """a * b for b given by its transform at `length`, kept to a's support grown by b's."""
    out = np.fft.irfft(np.fft.rfft(a, length) * transform, length)
    return np.maximum(out, 0.0, out=out)


def refuse_size(points, sessions, per_session, fixed):
    if points > MOST_POINTS:
        fit = (MOST_POINTS - fixed) // per_session if per_session else sessions
        raise ValueError(
            f"{sessions} sessions spread the total over {points:,} points of its lattice, "
            f"more than the {MOST_POINTS:,} held in memory here; at most {fit:,} sessions "
            "fit at this setting"
        )


def series(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    sessions,
    *,
    bankroll=None,
    mode="Conservative",
    la_partage=False,
    max_half_bet=None,
    state_cap=50_000_000,
    progress=None,
):
    """series(base_unit, initial_balance, goal, max_loss, sessions, *, bankroll=None,
    mode='Conservative', la_partage=False, max_half_bet=None, state_cap=50000000,
    progress=None)

    The total result of `sessions` sessions played one after another, each from
    the balance the last one left, with the same goal and loss limit relative to
    its start: a SeriesResult. With `bankroll`, a session is played only while the
    bankroll is at least max_loss.
    """
    refuse_count("sessions", sessions)
    if bankroll is not None:
        refuse_amount("bankroll", bankroll)
    refuse_inexact(base_unit, initial_balance, goal, max_loss)
    result = exact(
        base_unit,
        initial_balance,
        goal,
        max_loss,
        mode=mode,
        la_partage=la_partage,
        max_half_bet=max_half_bet,
        state_cap=state_cap,
        progress=progress,
    )
    loss = cents(round(max_loss, 2))
    if bankroll is not None and cents(round(bankroll, 2)) < loss:
        raise ValueError(
            f"bankroll {bankroll!r} is below the loss limit {max_loss!r}: no session could be "
            "played"
        )
    results, chances = session_lattice(result, initial_balance)
    # The rules see a balance only through its distance to the session's start,
    # floor, target and high, each exact in quarters within the native range: so
    # every session's results are those of the first, independent of the rest.
    reach = (
        abs(round(initial_balance, 2))
        + sessions * max(abs(int(results[0])), abs(int(results[-1]))) / 100
    )
    if reach > NATIVE_LIMIT:
        raise ValueError(
            f"after {sessions} sessions the balance could reach {reach:,.2f}, beyond the 2**36 "
            "within which every session plays as the first: play fewer sessions"
        )
    if bankroll is None:
        return without_bankroll(result, results, chances, sessions, loss)
    return with_bankroll(result, results, chances, sessions, loss, bankroll)


def summary(result, sessions, bankroll, totals, chances, loss, expected_total, error_bound, **ruin):
    """The figures of a distribution of totals in cents (ascending)."""
    chances = chances / chances.sum()
    cumulative = np.cumsum(chances)
    at = np.minimum(np.searchsorted(cumulative, [0.05, 0.5, 0.95]), len(totals) - 1)
    q05, q50, q95 = (float(totals[i]) / 100 for i in at)
    return SeriesResult(
        sessions=sessions,
        bankroll=bankroll,
        p_ahead=float(chances[totals > 0].sum()),
        p_behind=float(chances[totals < 0].sum()),
        p_even=float(chances[totals == 0].sum()),
        expected_total=expected_total,
        q05=q05,
        q50=q50,
        q95=q95,
        p_beyond_loss_limit=float(chances[totals < -loss].sum()),
        p_ruined=ruin.get("p_ruined"),
        expected_sessions=ruin.get("expected_sessions"),
        step=float(totals[1] - totals[0]) / 100 if len(totals) > 1 else 0.01,
        error_bound=error_bound,
        totals=totals / 100,
        probabilities=chances,
        ruin_by_session=ruin.get("ruin_by_session"),
        session=result,
    )


def transform_error(length, convolutions):
    """A bound of the error of any sum of the chances after `convolutions`
    convolutions by transforms of `length` points, each of distributions (sum 1):
    the l2 error of one is at most about 5 log2(n) eps (the rounding of a radix-2
    transform, twice, and of the product), a stochastic kernel carries the errors
    before it without growing them, and a sum over at most n points is at most
    sqrt(n) times the l2 error."""
    return math.sqrt(length) * convolutions * EPSILON * (5 * math.log2(max(length, 2)) + 2)


def without_bankroll(result, results, chances, sessions, loss):
    lowest = int(results[0])
    step = math.gcd(*(int(r) - lowest for r in results)) or 1
    width = (int(results[-1]) - lowest) // step + 1
    points = sessions * (width - 1) + 1
    refuse_size(points, sessions, width - 1, 1)
    one = np.zeros(width)
    np.add.at(one, (results - lowest) // step, chances)
    mean = math.fsum(float(r) * p for r, p in zip(results, chances)) / 100
    if sessions == 1 or width == 1:
        total = one if sessions == 1 else np.ones(1)
        bound = 0.0
    else:
        length = fast_length(points)
        # The transform to the power N: one forward and one inverse transform,
        # its rounding raised N-fold by the power.
        power = np.fft.rfft(one, length) ** sessions
        total = np.fft.irfft(power, length)[:points]
        np.maximum(total, 0.0, out=total)
        bound = transform_error(length, sessions)
    totals = sessions * lowest + step * np.arange(len(total), dtype=np.int64)
    return summary(result, sessions, None, totals, total, loss, sessions * mean, bound)


def with_bankroll(result, results, chances, sessions, loss, given):
    # The bankroll is B + step j (cents), played on while it is at least the loss
    # limit: from the index i = j - j_alive, alive at i >= 0. A session moves i
    # by results / step, at least -drop; a part at i >= m drop cannot fall below
    # 0 in m sessions, so it is carried m sessions at once by one transform, and
    # only the part below that is stepped session by session.
    if results[0] >= 0:
        # No session loses: the bankroll never falls below where it started.
        plain = without_bankroll(result, results, chances, sessions, loss)
        return dataclasses.replace(
            plain,
            bankroll=given,
            p_ruined=0.0,
            expected_sessions=float(sessions),
            ruin_by_session=np.zeros(sessions),
        )
    bankroll = cents(round(given, 2))
    step = math.gcd(*(int(r) for r in results))
    lowest = int(results[0]) // step
    width = (int(results[-1]) - int(results[0])) // step + 1
    drop = -lowest
    rise = width - 1 - drop
    j_alive = -((bankroll - loss) // step)  # ceil((loss - bankroll) / step)
    first = -j_alive
    longest = drop + first + sessions * rise + 1
    refuse_size(longest, sessions, rise, drop + first + 1)
    one = np.zeros(width)
    np.add.at(one, (results // step) - lowest, chances)
    mean = math.fsum(float(r) * p for r, p in zip(results, chances)) / 100

    alive = np.zeros(first + 1)
    alive[first] = 1.0
    frozen = np.zeros(drop)  # index i + drop, for i in [-drop, 0)
    ruined = np.zeros(sessions)  # [k - 1]: newly below the loss limit after session k
    near_length = fast_length(BLOCK * drop + BLOCK * rise + width)
    near_transform = np.fft.rfft(one, near_length)
    far_transforms = {}
    convolutions = 0
    longest_transform = near_length
    played = 0
    while played < sessions:
        m = min(BLOCK, sessions - played)
        cut = m * drop
        near, far = alive[:cut], alive[cut:]
        carried = None
        if far.any():
            # Carried m sessions: i moves by lowest + k for k in the m-fold kernel, and
            # cut + lowest m = 0, so far[f] lands at f + k.
            length = 1 << (len(far) + m * (width - 1) - 1).bit_length()
            key = (length, m)
            if key not in far_transforms:
                far_transforms[key] = np.fft.rfft(one, length) ** m
            carried = convolve(far, far_transforms[key], length)[: len(far) + m * (width - 1)]
            convolutions += m
            longest_transform = max(longest_transform, length)
        for k in range(m):
            if near.any():
                moved = convolve(near, near_transform, near_length)[: len(near) + width - 1]
                convolutions += 1
            else:
                moved = np.zeros(len(near) + width - 1)
            # moved[t] lands at i = t + lowest = t - drop.
            below = moved[:drop]
            frozen[: len(below)] += below
            ruined[played + k] = below.sum()
            near = moved[drop:]
        if carried is None:
            alive = near
        else:
            alive = carried
            alive[: len(near)] += near
        played += m
    ruin_by_session = np.cumsum(ruined)
    # Before session k + 1 the bankroll covers the loss limit unless it was ruined by k.
    expected_sessions = sessions - math.fsum(ruin_by_session[: sessions - 1])
    p_ruined = float(ruin_by_session[sessions - 2]) if sessions > 1 else 0.0
    chances_out = np.concatenate([frozen, alive])
    totals = step * (np.arange(-drop, len(alive), dtype=np.int64) + j_alive)
    return summary(
        result,
        sessions,
        given,
        totals,
        chances_out,
        loss,
        expected_sessions * mean,
        transform_error(longest_transform, convolutions),
        p_ruined=p_ruined,
        expected_sessions=expected_sessions,
        ruin_by_session=ruin_by_session,
    )
