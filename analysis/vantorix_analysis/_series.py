"""Many sessions played one after another at one setting: the exact distribution
of their total from the exact distribution of one session, on a bankroll that
must cover the loss limit before every session (the player's own money, the
session's initial balance, unless another or unlimited money is asked for), and
the least bankroll that keeps the chance of running short within a bound."""

import dataclasses
import math
import time
from collections.abc import Callable
from dataclasses import dataclass, field
from typing import TypedDict

import numpy as np
import numpy.typing as npt

from vantorix_analysis._exact import DEFAULT_STATE_CAP, NATIVE_LIMIT, ExactResult, exact
from vantorix_analysis._transforms import (
    ONE_CALL,
    Spectrum,
    convolve,
    divided,
    fast_length,
    first_reaching,
    restore,
    total,
    transform,
)

type Amount = int | float
type Array = npt.NDArray[np.float64]
type Progress = Callable[[float], object] | None

# The most lattice points a distribution of totals may take: a copy of it in
# doubles is 128 MiB, and a solve holds a few, with their transforms.
MOST_POINTS = 1 << 24
# The native range as its refusals write it: 2**36.
LIMIT_WORDS = f"2**{NATIVE_LIMIT.bit_length() - 1}"
# Sessions the bankroll's evolution steps one by one: longer runs are split in
# two, the part far enough above the loss limit carried over the whole run by one
# transform.
BLOCK = 4
EPSILON = 2.0**-52
# The share of a series' progress that the solve of its session tells.
SOLVE_SHARE = 0.5
# The lattice's steps are told once this many points have been transformed (a
# few hundredths of a second), then at most ten times a second.
QUIET_POINTS = 1 << 22


@dataclass(frozen=True)
class SeriesResult:
    """The total result of `sessions` sessions, as exact as doubles allow."""

    #: the sessions asked for
    sessions: int
    #: the money played with; math.inf for unlimited
    bankroll: Amount
    #: the chance that the total is above 0
    p_ahead: float
    #: the chance that the total is below 0
    p_behind: float
    #: the chance that the total is 0
    p_even: float
    #: the total on average: the sessions played on average times one session's expected result
    expected_total: float
    #: the smallest total whose cumulative chance reaches 5%
    q05: float
    #: the smallest total whose cumulative chance reaches 50%
    q50: float
    #: the smallest total whose cumulative chance reaches 95%
    q95: float
    #: the chance of a total below -max_loss: more than one session's loss limit lost in all
    p_beyond_loss_limit: float
    #: the chance that fewer than `sessions` were played for want of bankroll
    p_ruined: float
    #: the sessions played, on average
    expected_sessions: float
    #: the lattice's step: the totals lie this far apart
    step: float
    #: a bound of the error of any chance given here, from the transforms' rounding
    error_bound: float
    #: the totals, ascending, one a lattice point (a numpy array)
    totals: Array = field(repr=False)
    #: the chance of each total (a numpy array)
    probabilities: Array = field(repr=False)
    #: [k - 1]: the chance that the bankroll is below max_loss after k sessions (a numpy array)
    ruin_by_session: Array = field(repr=False)
    #: the ExactResult of one session
    session: ExactResult = field(repr=False)


def cents(x: float) -> int:
    """An amount kept in cents as the session keeps it, as an int of cents."""
    return round(x * 100)


def count_of(name: str, value: object) -> int:
    """A count as a plain int: an int's subclass is read by int's own method, so
    that comparisons of its own do not decide the work."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    value = int.__index__(value)
    if value < 1:
        raise ValueError(f"{name} must be a positive int, got {value!r}")
    return value


def amount_of(name: str, value: object) -> Amount:
    """An amount as a plain int or float, finite and within the native range."""
    if not isinstance(value, int | float) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int or a float, not {type(value).__name__}")
    value = int.__index__(value) if isinstance(value, int) else float.__float__(value)
    if not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, got {value!r}")
    if abs(value) > NATIVE_LIMIT:
        raise ValueError(
            f"{name} {value!r} is outside the range of the exact analysis (at most {LIMIT_WORDS} "
            "in magnitude)"
        )
    return value


# The stop tests compare the balance with start - max_loss + stake and start +
# goal as the interpreter sums them, unrounded: where a sum is not exact, its
# rounding, which moves with the start, decides a balance that meets it to the
# cent. Amounts in quarters are exact doubles, and with such a base unit every
# stake and payout is a quarter too.
QUARTER = 0.25


class InexactAmount(ValueError):
    """An amount of the setting that is not a multiple of QUARTER: `name` is the
    parameter, `value` the amount."""

    def __init__(self, name: str, value: Amount) -> None:
        super().__init__(
            f"{name} {value!r} is not a multiple of {QUARTER}: the sessions of a series play "
            "alike only where every amount is exact in binary, since the stop tests "
            "compare the balance with start - max_loss + stake and start + goal unrounded, "
            "and at a balance that meets them to the cent their rounding, which moves "
            "with the start, decides; pass the figures in multiples of 0.25"
        )
        self.name = name
        self.value = value


def refuse_inexact(
    base_unit: object, initial_balance: object, goal: object, max_loss: object
) -> None:
    """Refuses a setting whose sessions may play apart from the first one."""
    for name, value, to_cents in (
        ("base_unit", base_unit, False),
        ("initial_balance", initial_balance, True),
        ("goal", goal, True),
        ("max_loss", max_loss, True),
    ):
        if not isinstance(value, int | float) or not math.isfinite(value):
            continue  # exact() refuses it by name
        rounded = round(value, 2) if to_cents else value
        if not (rounded / QUARTER).is_integer():
            raise InexactAmount(name, value)


def check_series(
    base_unit: object,
    initial_balance: object,
    goal: object,
    max_loss: object,
    sessions: object,
    *,
    bankroll: object = None,
) -> tuple[int, Amount]:
    """The series' own refusals, those that need no solve: `sessions` and the
    bankroll played with as plain numbers once they pass (None: the initial
    balance; math.inf: unlimited money). exact() refuses the rest."""
    sessions = count_of("sessions", sessions)
    refuse_inexact(base_unit, initial_balance, goal, max_loss)
    own = bankroll is None
    if own:
        if not isinstance(initial_balance, int | float) or not math.isfinite(initial_balance):
            return sessions, math.inf  # exact() refuses it by name
        bankroll = initial_balance
    if isinstance(bankroll, float) and bankroll == math.inf:
        return sessions, math.inf
    played = amount_of("bankroll", bankroll)
    if (
        isinstance(max_loss, int | float)
        and math.isfinite(max_loss)
        and cents(round(played, 2)) < cents(round(max_loss, 2))
    ):
        whose = (
            f"the player's own money, the initial balance {played!r},"
            if own
            else f"bankroll {played!r}"
        )
        raise ValueError(
            f"{whose} is below the loss limit {max_loss!r}: no session could be played; pass the "
            "bankroll the player holds, or bankroll=math.inf for unlimited money"
        )
    return sessions, played


def session_lattice(
    result: ExactResult, initial_balance: Amount
) -> tuple[npt.NDArray[np.int64], Array]:
    """One session's results in cents, ascending, with their chances summing to 1."""
    start = cents(round(initial_balance, 2))
    results = np.array(
        [cents(b) - start for b, _ in result.final_balance_distribution], dtype=np.int64
    )
    chances = np.array([p for _, p in result.final_balance_distribution])
    # What the solve left out of one (at most 1e-10, about 1e-14 measured) is
    # spread over the outcomes, so that N sessions do not raise it N-fold.
    return results, chances / math.fsum(chances)


def refuse_size(points: int, sessions: int, fit: int) -> None:
    if points > MOST_POINTS:
        raise ValueError(
            f"{sessions} sessions spread the total over {points:,} points of its lattice, "
            f"more than the {MOST_POINTS:,} held in memory here; at most {fit:,} sessions "
            "fit at this setting"
        )


class Told:
    """A series' progress: the solve of its session tells the first SOLVE_SHARE,
    the lattice's transforms the rest by the points they have done of those
    planned; 1.0 only once everything is done."""

    def __init__(self, callback: Progress) -> None:
        self.callback = callback
        self.last = 0.0
        self.planned = self.done = 0
        self.next: float | None = None

    def solving(self, done: float) -> None:
        self.tell(SOLVE_SHARE * done)

    def expect(self, points: int) -> None:
        self.planned = max(1, points)

    def tick(self, points: int) -> None:
        self.done += points
        if self.callback is None or self.done < QUIET_POINTS:
            return
        if self.next is not None and time.monotonic() < self.next:
            return
        # Below 1.0: what is left after the last step (the totals' figures) is work too.
        share = min(0.999, self.done / self.planned)
        self.tell(max(self.last, SOLVE_SHARE + (1 - SOLVE_SHARE) * share))
        self.next = time.monotonic() + 0.1

    def tell(self, done: float) -> None:
        self.last = done
        if self.callback is not None:
            self.callback(done)

    def finish(self) -> None:
        if self.callback is not None and self.last > 0:
            self.callback(1.0)


def series(
    base_unit: Amount,
    initial_balance: Amount,
    goal: Amount,
    max_loss: Amount,
    sessions: int,
    *,
    bankroll: Amount | None = None,
    mode: str = "Conservative",
    la_partage: bool = False,
    max_half_bet: Amount | None = None,
    state_cap: int = DEFAULT_STATE_CAP,
    progress: Progress = None,
) -> SeriesResult:
    """The total result of `sessions` sessions played one after another, as a
    SeriesResult.

    Each session starts from the balance the last one left, with the same goal
    and loss limit relative to its own start. A session is played only while
    the bankroll is at least max_loss: the bankroll is the player's own money,
    initial_balance, unless another is given; bankroll=math.inf plays with
    unlimited money, and the result's bankroll says which was used. The
    figures must be multiples of 0.25, where every session plays as the first.
    The other keywords are those of exact().
    """
    sessions, bankroll = check_series(
        base_unit, initial_balance, goal, max_loss, sessions, bankroll=bankroll
    )
    told = Told(progress)
    variant = Variant(mode=mode, la_partage=la_partage, max_half_bet=max_half_bet)
    one = one_session(
        base_unit, initial_balance, goal, max_loss, sessions, variant, state_cap, told
    )
    if bankroll == math.inf:
        out = without_bankroll(one, sessions, told)
    else:
        out = with_bankroll(one, sessions, bankroll, told)
    told.finish()
    return out


class Variant(TypedDict):
    mode: str
    la_partage: bool
    max_half_bet: Amount | None


@dataclass(frozen=True)
class OneSession:
    """One session's exact figures and its results on the lattice of cents."""

    result: ExactResult
    results: npt.NDArray[np.int64]  # final balance less the start, ascending
    chances: Array
    loss: int  # the loss limit in cents


def one_session(
    base_unit: Amount,
    initial_balance: Amount,
    goal: Amount,
    max_loss: Amount,
    sessions: int,
    variant: Variant,
    state_cap: int,
    told: Told,
) -> OneSession:
    result = exact(
        base_unit,
        initial_balance,
        goal,
        max_loss,
        state_cap=state_cap,
        progress=None if told.callback is None else told.solving,
        **variant,
    )
    results, chances = session_lattice(result, initial_balance)
    refuse_reach(initial_balance, sessions, results)
    return OneSession(result, results, chances, cents(round(max_loss, 2)))


def refuse_reach(initial_balance: Amount, sessions: int, results: npt.NDArray[np.int64]) -> None:
    # The rules see a balance only through its distance to the session's start,
    # floor, target and high, each exact in quarters within the native range: so
    # every session's results are those of the first, independent of the rest.
    reach = (
        abs(round(initial_balance, 2))
        + sessions * max(abs(int(results[0])), abs(int(results[-1]))) / 100
    )
    if reach > NATIVE_LIMIT:
        raise ValueError(
            f"after {sessions} sessions the balance could reach {reach:,.2f}, beyond the "
            f"{LIMIT_WORDS} within which every session plays as the first: play fewer sessions"
        )


def chance_of(name: str, value: object) -> float:
    """A chance strictly between 0 and 1, as a plain float."""
    if not isinstance(value, int | float) or isinstance(value, bool):
        raise TypeError(f"{name} must be a float, not {type(value).__name__}")
    chance = float(value)
    if not 0 < chance < 1:
        raise ValueError(f"{name} must be a chance between 0 and 1, got {value!r}")
    return chance


def bankroll_for(
    base_unit: Amount,
    initial_balance: Amount,
    goal: Amount,
    max_loss: Amount,
    sessions: int,
    *,
    ruin: float = 0.01,
    mode: str = "Conservative",
    la_partage: bool = False,
    max_half_bet: Amount | None = None,
    state_cap: int = DEFAULT_STATE_CAP,
    progress: Progress = None,
) -> SeriesResult:
    """The least bankroll, to the cent, on which `sessions` sessions run short
    before the last with a chance of at most `ruin`, as the SeriesResult of the
    series on it: its bankroll is the answer and its p_ruined is at most `ruin`.
    The keywords after `ruin` are those of series()."""
    sessions, _ = check_series(
        base_unit, initial_balance, goal, max_loss, sessions, bankroll=math.inf
    )
    ruin = chance_of("ruin", ruin)
    told = Told(progress)
    variant = Variant(mode=mode, la_partage=la_partage, max_half_bet=max_half_bet)
    one = one_session(
        base_unit, initial_balance, goal, max_loss, sessions, variant, state_cap, told
    )
    results, loss = one.results, one.loss

    def on(bankroll: int) -> SeriesResult:
        amount = bankroll // 100 if bankroll % 100 == 0 else bankroll / 100
        return with_bankroll(one, sessions, amount, Told(None))

    if results[0] >= 0 or sessions == 1:
        out = on(loss)  # it never runs short before the last session
    else:
        # The bankroll counts in the lattice's steps above the loss limit; at
        # (sessions - 1) drops above it, no session before the last can run short.
        step = math.gcd(*(int(r) for r in results))
        low, high = -1, (sessions - 1) * (-int(results[0]) // step)
        halvings, done = max(1, (high + 1).bit_length()), 0
        out = on(loss + high * step)
        while high - low > 1:
            middle = (low + high) // 2
            tried = on(loss + middle * step)
            if tried.p_ruined <= ruin:
                high, out = middle, tried
            else:
                low = middle
            done += 1
            told.tell(SOLVE_SHARE + (1 - SOLVE_SHARE) * min(0.999, done / halvings))
    told.finish()
    return out


def summary(
    result: ExactResult,
    sessions: int,
    bankroll: Amount,
    totals: npt.NDArray[np.int64],
    chances: Array,
    loss: int,
    expected_total: float,
    error_bound: float,
    *,
    p_ruined: float,
    expected_sessions: float,
    ruin_by_session: Array,
) -> SeriesResult:
    """The figures of a distribution of totals in cents (ascending), each sum in
    steps."""
    chances = divided(chances, total(chances))
    at = np.minimum(first_reaching(chances, [0.05, 0.5, 0.95]), len(totals) - 1)
    q05, q50, q95 = (float(totals[i]) / 100 for i in at)
    below_zero = int(np.searchsorted(totals, 0, "left"))
    above_zero = int(np.searchsorted(totals, 0, "right"))
    beyond = int(np.searchsorted(totals, -loss, "left"))
    return SeriesResult(
        sessions=sessions,
        bankroll=bankroll,
        p_ahead=float(total(chances[above_zero:])),
        p_behind=float(total(chances[:below_zero])),
        p_even=float(total(chances[below_zero:above_zero])),
        expected_total=expected_total,
        q05=q05,
        q50=q50,
        q95=q95,
        p_beyond_loss_limit=float(total(chances[:beyond])),
        p_ruined=p_ruined,
        expected_sessions=expected_sessions,
        step=float(totals[1] - totals[0]) / 100 if len(totals) > 1 else 0.01,
        error_bound=error_bound,
        totals=divided(totals, 100),
        probabilities=chances,
        ruin_by_session=ruin_by_session,
        session=result,
    )


def transform_error(length: int, convolutions: int) -> float:
    """A bound of the error of any sum of the chances after `convolutions`
    convolutions by transforms of `length` points, each of distributions (sum 1):
    the l2 error of one is at most about 5 log2(n) eps (the rounding of a radix-2
    transform, twice, and of the product), a stochastic kernel carries the errors
    before it without growing them, and a sum over at most n points is at most
    sqrt(n) times the l2 error."""
    return math.sqrt(length) * convolutions * EPSILON * (5 * math.log2(max(length, 2)) + 2)


def without_bankroll(session: OneSession, sessions: int, told: Told) -> SeriesResult:
    result, results, chances, loss = session.result, session.results, session.chances, session.loss
    lowest = int(results[0])
    step = math.gcd(*(int(r) - lowest for r in results)) or 1
    width = (int(results[-1]) - lowest) // step + 1
    points = sessions * (width - 1) + 1
    refuse_size(points, sessions, (MOST_POINTS - 1) // (width - 1) if width > 1 else sessions)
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
        told.expect(3 * length)
        power = transform(one, length, told.tick).power(sessions, told.tick)
        total = restore(power, points, in_place=True, tick=told.tick)
        bound = transform_error(length, sessions)
    totals = sessions * lowest + step * np.arange(len(total), dtype=np.int64)
    # Unlimited money: never short.
    return summary(
        result, sessions, math.inf, totals, total, loss, sessions * mean, bound,
        p_ruined=0.0, expected_sessions=float(sessions), ruin_by_session=np.zeros(sessions),
    )  # fmt: skip


class Lattice:
    """The bankroll above the loss limit, session by session: position i >= 0
    (in steps) is alive, and a session moves it by results / step, at least
    -drop. What falls below 0 is set aside where it fell (`frozen`, index
    i + drop) and counted for its session (`ruined`)."""

    def __init__(self, one: Array, drop: int, sessions: int, told: Told) -> None:
        self.one, self.drop, self.width = one, drop, len(one)
        self.sessions, self.told = sessions, told
        self.frozen = np.zeros(drop)
        self.ruined = np.zeros(sessions)
        self.kernels: dict[
            tuple[int, int], Spectrum
        ] = {}  # (length, m): the m-fold session's Spectrum, short ones kept
        self.convolutions = 0
        self.longest = 0

    def kernel(self, length: int, m: int) -> Spectrum:
        spectrum = self.kernels.get((length, m))
        if spectrum is None:
            spectrum = transform(self.one, length)
            if m > 1:
                spectrum = spectrum.power(m)
            if length <= ONE_CALL:
                self.kernels[length, m] = spectrum
        return spectrum

    def length(self, size: int, m: int) -> int:
        """The transforms' length that carries `size` points m sessions: one for
        every run of m sessions below the first, where the part carried is at
        most about m drop + m rise long, so that its kernel is made once."""
        return fast_length(max(size + m * (self.width - 1), 2 * m * self.width))

    def carry(self, part: Array, m: int) -> Array:
        """`part` moved by m sessions with nothing set aside, from position 0."""
        size = len(part) + m * (self.width - 1)
        length = self.length(len(part), m)
        self.convolutions += m
        self.longest = max(self.longest, length)
        return convolve(part, self.kernel(length, m), size, self.told.tick)

    def advance(self, alive: Array, m: int, first: int) -> Array:
        """`alive` after sessions first + 1 to first + m; it grows by m rise."""
        if m <= BLOCK:
            for k in range(m):
                moved = self.carry(alive, 1)
                below = moved[: self.drop]
                self.frozen += below
                self.ruined[first + k] = below.sum()
                alive = moved[self.drop :]
            return alive
        # A part at m drop or above cannot fall below 0 in m sessions: it is carried
        # the whole run at once, and the part below it is advanced half by half.
        cut = m * self.drop
        near, far = alive[:cut], alive[cut:]
        carried = self.carry(far, m) if far.any() else None
        half = m // 2
        near = self.advance(self.advance(near, half, first), m - half, first + half)
        if carried is None:
            return near
        # far[f] sat at cut + f and moved by t - m drop for t of the m-fold session:
        # to f + t, where the near part, m sessions on, lies too.
        carried[: len(near)] += near
        return carried

    def planned(self, size: int, m: int) -> int:
        """The points that advance() transforms for `size` points and m sessions,
        a part that is all zeros counted too."""
        rise = self.width - 1 - self.drop
        if m <= BLOCK:
            return sum(2 * self.length(size + k * rise, 1) for k in range(m))
        cut = m * self.drop
        half = m // 2
        near = min(size, cut)
        points = 2 * self.length(size - cut, m) if size > cut else 0
        return points + self.planned(near, half) + self.planned(near + half * rise, m - half)


def with_bankroll(session: OneSession, sessions: int, given: Amount, told: Told) -> SeriesResult:
    result, results, chances, loss = session.result, session.results, session.chances, session.loss

    # The bankroll is B + step j (cents), played on while it is at least the loss
    # limit: from the index i = j - j_alive, alive at i >= 0.
    def plain() -> SeriesResult:
        # As unlimited money plays, on the bankroll given.
        free = without_bankroll(session, sessions, told)
        return dataclasses.replace(free, bankroll=given)

    if results[0] >= 0:
        return plain()  # no session loses
    bankroll = cents(round(given, 2))
    step = math.gcd(*(int(r) for r in results))
    lowest = int(results[0]) // step
    width = (int(results[-1]) - int(results[0])) // step + 1
    drop = -lowest
    j_alive = -((bankroll - loss) // step)  # ceil((loss - bankroll) / step)
    first = -j_alive
    if first >= sessions * drop:
        return plain()  # the bankroll covers every loss these sessions can make
    rise = width - 1 - drop
    longest = drop + first + sessions * rise + 1
    # Fewer sessions fit while the lattice is within the cap, and any number that
    # the bankroll covers in full.
    within = (MOST_POINTS - drop - first - 1) // rise if rise else sessions
    covered = min(first // drop, (MOST_POINTS - 1) // (width - 1))
    refuse_size(longest, sessions, max(within, covered, 0))
    one = np.zeros(width)
    np.add.at(one, (results // step) - lowest, chances)
    mean = math.fsum(float(r) * p for r, p in zip(results, chances)) / 100

    lattice = Lattice(one, drop, sessions, told)
    told.expect(lattice.planned(first + 1, sessions))
    start = np.zeros(first + 1)
    start[first] = 1.0
    alive = lattice.advance(start, sessions, 0)
    ruin_by_session = np.cumsum(lattice.ruined)
    # Before session k + 1 the bankroll covers the loss limit unless it was ruined by k.
    expected_sessions = sessions - math.fsum(ruin_by_session[: sessions - 1])
    p_ruined = float(ruin_by_session[sessions - 2]) if sessions > 1 else 0.0
    chances_out = np.concatenate([lattice.frozen, alive])
    totals = step * (np.arange(-drop, len(alive), dtype=np.int64) + j_alive)
    return summary(
        result,
        sessions,
        given,
        totals,
        chances_out,
        loss,
        expected_sessions * mean,
        transform_error(lattice.longest, lattice.convolutions),
        p_ruined=p_ruined,
        expected_sessions=expected_sessions,
        ruin_by_session=ruin_by_session,
    )
