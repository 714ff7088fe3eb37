"""What the command line computes: the exact figures of the setting (or its
Monte Carlo past the state cap), the ranking of units, the frontier and the
series, each part handed on as soon as it is done."""

from __future__ import annotations

import contextlib
import time
from collections import Counter
from collections.abc import Iterator
from dataclasses import dataclass
from typing import TYPE_CHECKING

from vantorix_analysis import _exact
from vantorix_analysis._errors import CommandError
from vantorix_analysis._options import Amount, Options
from vantorix_analysis._progress import progress

if TYPE_CHECKING:
    from vantorix_analysis._series import SeriesResult


@dataclass
class Main:
    result: _exact.ExactResult | None  # None past the state cap
    seconds: float | None
    simulation: _exact.SimulationResult | None


@dataclass
class Ranking:
    rows: list[tuple[Amount, float | None, float | None]]  # as rank gives them
    simulations: list[_exact.SimulationResult | None]  # per row, past the cap and asked for
    dropped: list[Amount]  # the units the host's filter drops


@dataclass
class Frontier:
    goals: list[Amount]
    losses: list[Amount]
    rows: list[_exact.FrontierRow]  # loss limit by loss limit


type Part = Main | Ranking | Frontier | SeriesResult


@dataclass
class Figures:
    main: Main | None = None
    ranking: Ranking | None = None
    frontier: Frontier | None = None
    series: SeriesResult | None = None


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


def ranking(options: Options, units: list[Amount], main: Main) -> Ranking:
    with refusals(), progress("ranking") as told:
        rows = _exact.rank(
            units,
            options.balance,
            options.goal,
            options.loss,
            state_cap=options.state_cap,
            progress=told,
            **options.variant,
        )
    played = {options.base_unit: main.simulation} if main.simulation else {}
    simulations = []
    for unit, p_goal, _ in rows:
        if p_goal is None and options.simulate and unit not in played:
            played[unit] = monte_carlo(options, unit)
        simulations.append(played.get(unit) if p_goal is None else None)
    dropped = list((Counter(units) - Counter(unit for unit, _, _ in rows)).elements())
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


def series(options: Options, sessions: int) -> SeriesResult:
    from vantorix_analysis._series import series  # numpy, only when asked for

    with refusals(), progress("series") as told:
        return series(
            options.base_unit,
            options.balance,
            options.goal,
            options.loss,
            sessions,
            bankroll=options.bankroll,
            state_cap=options.state_cap,
            progress=told,
            **options.variant,
        )


def compute(options: Options, figures: Figures) -> Iterator[Part]:
    """Fills `figures` part by part, handing on each part once it is done."""
    figures.main = solve(options)
    yield figures.main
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
