"""What the command line computes: the exact figures of the setting (or its
Monte Carlo past the state cap), the plans beside it, its exposure ladder, the
chance from a state and a replayed session, the ranking of units, the frontier
and the series, each part handed on as soon as it is done."""

from __future__ import annotations

import contextlib
import math
import time
from collections import Counter
from collections.abc import Iterator
from dataclasses import dataclass
from typing import TYPE_CHECKING, Literal

from vantorix_analysis import _exact
from vantorix_analysis._errors import CommandError
from vantorix_analysis._options import Amount, Options, Played, State, setting_of
from vantorix_analysis._progress import progress

if TYPE_CHECKING:
    from vantorix_analysis._series import SeriesResult


@dataclass
class Main:
    result: _exact.ExactResult | None  # None past the state cap
    seconds: float | None
    simulation: _exact.SimulationResult | None


@dataclass
class Plans:
    rows: list[_exact.PlanRow]
    ceiling: float


@dataclass
class Ladder:
    exposure: _exact.Exposure
    base_stake: float


@dataclass
class FromState:
    state: State
    result: _exact.ExactResult  # the rest of the session from there
    whole: _exact.ExactResult  # the session from its start


@dataclass
class Replay:
    played: Played
    rows: list[_exact.ReplayRow]
    ended_by: str | None  # the stop rule at the last balance; None: it plays on


# Whose money a series plays: the player's own (the starting balance), unlimited,
# a bankroll given, or the one --ruin found.
type Money = Literal["own", "unlimited", "given", "found"]


@dataclass
class Series:
    result: SeriesResult
    money: Money
    ruin: float | None


@dataclass
class Ranking:
    rows: list[_exact.UnitRow]  # as rank(..., results=True) gives them
    simulations: list[_exact.SimulationResult | None]  # per row, past the cap and asked for
    dropped: list[Amount]  # the units the host's filter drops


@dataclass
class Frontier:
    goals: list[Amount]
    losses: list[Amount]
    rows: list[_exact.FrontierRow]  # loss limit by loss limit


type Part = Main | Plans | Ladder | FromState | Replay | Ranking | Frontier | Series


@dataclass
class Figures:
    main: Main | None = None
    plans: Plans | None = None
    ladder: Ladder | None = None
    from_state: FromState | None = None
    replay: Replay | None = None
    ranking: Ranking | None = None
    frontier: Frontier | None = None
    series: Series | None = None


@contextlib.contextmanager
def refusals() -> Iterator[None]:
    """What the analysis refuses once it has started, as one line each."""
    try:
        yield
    except (TypeError, ValueError) as error:
        raise CommandError(str(error)) from None


def past_cap_advice(options: Options) -> str:
    return (
        f"base unit {options.base_unit} reaches more than {options.state_cap:,} states "
        "(--state-cap), too many to solve exactly here: add --simulate 100000 for a Monte "
        "Carlo estimate with its interval, or give a larger --state-cap (a longer solve)"
    )


def solve(options: Options) -> Main:
    started = time.perf_counter()
    result: _exact.ExactResult | None = None
    with refusals(), progress("solving") as told:
        try:
            result = _exact.exact(
                options.base_unit,
                options.balance,
                options.goal,
                options.loss,
                state_cap=options.state_cap,
                progress=told,
                **options.variant,
            )
        except _exact.StateCapError:
            pass
    seconds = time.perf_counter() - started if result is not None else None
    simulation = monte_carlo(options, options.base_unit) if options.simulate else None
    if result is None and simulation is None:
        raise CommandError(past_cap_advice(options))
    return Main(result, seconds, simulation)


def monte_carlo(options: Options, unit: Amount) -> _exact.SimulationResult:
    assert options.simulate is not None
    with refusals(), progress(f"simulating {unit}") as told:
        return _exact.simulate(
            unit,
            options.balance,
            options.goal,
            options.loss,
            sessions=options.simulate,
            seed=options.seed,
            progress=told,
            **options.variant,
        )


def plans(options: Options, result: _exact.ExactResult) -> Plans:
    with refusals(), progress("plans") as told:
        rows = _exact.plans(
            *setting_of(options), state_cap=options.state_cap, progress=told,
            **options.variant,
        )  # fmt: skip
    return Plans(rows, result.ceiling)


def ladder(options: Options) -> Ladder:
    with refusals(), progress("exposure") as told:
        exposure = _exact.exposure(
            *setting_of(options), state_cap=options.state_cap, progress=told,
            **options.variant,
        )  # fmt: skip
    return Ladder(exposure, round(3 * float(options.base_unit), 2))


def from_state(options: Options, given: State, whole: _exact.ExactResult) -> FromState:
    with refusals(), progress("from there") as told:
        result = _exact.chance_from(
            *setting_of(options),
            balance=given.balance,
            high=given.high,
            stake=given.stake,
            state_cap=options.state_cap,
            progress=told,
            **options.variant,
        )
    return FromState(given, result, whole)


def replay(options: Options, played: Played) -> Replay:
    with refusals(), progress("replay") as told:
        rows = _exact.replay(
            *setting_of(options), played.balances, state_cap=options.state_cap,
            progress=told, **options.variant,
        )  # fmt: skip
    return Replay(played, rows, ended_by(options, rows[-1]))


def ended_by(options: Options, last: _exact.ReplayRow) -> str | None:
    """The stop rule that holds at the last balance, or None where the session
    plays on: the rest of a session that has stopped is that one state."""
    try:
        rest = _exact.chance_from(
            *setting_of(options),
            balance=last.balance,
            high=last.high,
            stake=last.stake,
            state_cap=1,
            **options.variant,
        )
    except _exact.StateCapError:
        return None
    for chance, rule in (
        (rest.p_goal, "the goal"),
        (rest.p_loss_limit, "the loss limit"),
        (rest.p_table_limit, "the table limit"),
    ):
        if chance == 1.0:
            return rule
    return None


def ranking(options: Options, units: list[Amount], main: Main) -> Ranking:
    with refusals(), progress("ranking") as told:
        rows = _exact.rank(
            units,
            options.balance,
            options.goal,
            options.loss,
            state_cap=options.state_cap,
            progress=told,
            results=True,
            **options.variant,
        )
    played = {options.base_unit: main.simulation} if main.simulation else {}
    simulations = []
    for row in rows:
        if row.p_goal is None and options.simulate and row.unit not in played:
            played[row.unit] = monte_carlo(options, row.unit)
        simulations.append(played.get(row.unit) if row.p_goal is None else None)
    dropped = list((Counter(units) - Counter(row.unit for row in rows)).elements())
    return Ranking(rows, simulations, dropped)


def frontier(options: Options, goals: list[Amount], losses: list[Amount]) -> Frontier:
    with refusals(), progress("frontier") as told:
        rows = _exact.frontier(
            options.base_unit,
            options.balance,
            goals,
            losses,
            state_cap=options.state_cap,
            progress=told,
            **options.variant,
        )
    return Frontier(goals, losses, rows)


def series(options: Options, sessions: int) -> Series:
    from vantorix_analysis import _series  # numpy, only when asked for

    with refusals(), progress("series") as told:
        if options.ruin is not None:
            found = _series.bankroll_for(
                *setting_of(options), sessions, ruin=options.ruin,
                state_cap=options.state_cap, progress=told, **options.variant,
            )  # fmt: skip
            return Series(found, "found", options.ruin)
        result = _series.series(
            *setting_of(options), sessions, bankroll=options.bankroll,
            state_cap=options.state_cap, progress=told, **options.variant,
        )  # fmt: skip
    money: Money = "own"
    if options.bankroll is not None:
        money = "unlimited" if result.bankroll == math.inf else "given"
    return Series(result, money, None)


def needs_the_solve(options: Options) -> str:
    """The flags that ask for figures of the setting's own exact solve."""
    asked = [
        flag
        for flag, given in (
            ("--plans", options.plans),
            ("--exposure", options.exposure),
            ("--from", options.from_state is not None),
            ("--replay", options.replay is not None),
        )
        if given
    ]
    return " and ".join(asked) if len(asked) <= 2 else f"{', '.join(asked[:-1])} and {asked[-1]}"


def compute(options: Options, figures: Figures) -> Iterator[Part]:
    """Fills `figures` part by part, handing on each part once it is done."""
    figures.main = solve(options)
    yield figures.main
    result = figures.main.result
    flags = needs_the_solve(options)
    if flags and result is None:
        raise CommandError(
            f"{flags} need{'' if ' and ' in flags else 's'} the exact solve of the "
            f"setting, and base unit {options.base_unit} reaches more than "
            f"{options.state_cap:,} states (--state-cap): give a larger --state-cap (a longer "
            "solve)"
        )
    if options.plans and result is not None:
        figures.plans = plans(options, result)
        yield figures.plans
    if options.exposure:
        figures.ladder = ladder(options)
        yield figures.ladder
    if options.from_state is not None and result is not None:
        figures.from_state = from_state(options, options.from_state, result)
        yield figures.from_state
    if options.replay is not None:
        figures.replay = replay(options, options.replay)
        yield figures.replay
    if options.units:
        figures.ranking = ranking(options, options.units, figures.main)
        yield figures.ranking
    grid = options.frontier_grid
    if grid is not None:
        figures.frontier = frontier(options, *grid)
        yield figures.frontier
    if options.sessions is not None:
        figures.series = series(options, options.sessions)
        yield figures.series
