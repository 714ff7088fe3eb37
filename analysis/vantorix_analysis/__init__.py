"""Exact analysis of the Vantorix strategy.

One session is an absorbing Markov chain over the states (balance, high-water
mark, stake) that the strategy's bet rules reach; the native part steps it with
the same rules as the simulator and live play and solves it exactly. The
functions take a setting by position, as the host takes it (base_unit,
initial_balance, goal, max_loss), and the variant and the limits as keywords:
mode="Conservative", la_partage=False, max_half_bet=None, state_cap=50_000_000
and progress=None, written **variant below (simulate takes no state_cap).

- exact(base_unit, initial_balance, goal, max_loss, **variant) gives an
  ExactResult: the chances of the three ends, and what a session costs (its
  expected result, amount staked and spins, the mean result when the goal is
  missed or reached, the worst result, what rounding payouts to the cent
  adds). A setting past state_cap is refused with StateCapError, a
  ValueError.
- rank(units, initial_balance, goal, max_loss, *, results=False, **variant)
  gives (unit, p_goal, host_pick_chance) for every unit the host's filter
  passes, best exact chance first; a unit past state_cap comes last as
  (unit, None, None), and the pick chances are then None. results=True gives
  UnitRow rows that carry each unit's ExactResult too.
- simulate(base_unit, initial_balance, goal, max_loss, *, sessions, seed,
  **variant) gives a SimulationResult: a Monte Carlo with its Wilson interval,
  on a generator of its own (seeded as random.seed seeds one).
- host_estimate_range(p_goal) and host_pick_chances(p_goals) give the spread
  of the host's 1000-session figures around exact chances.
- frontier(base_unit, initial_balance, goals, losses, **variant) gives a
  FrontierRow for every goal at every loss limit, one solve per loss limit.
- plans(base_unit, initial_balance, goal, max_loss, **variant) gives a PlanRow
  each for the strategy, bold play and flat bets on the same table.
- exposure(base_unit, initial_balance, goal, max_loss, **variant) gives an
  Exposure: for each doubling of the base stake an ExposureRow with the chance
  that a session lays it, and the chance that the table limit ends one.
- chance_from(base_unit, initial_balance, goal, max_loss, *, balance, high,
  stake, **variant) gives the ExactResult of the rest of a session from where
  it stands.
- replay(base_unit, initial_balance, goal, max_loss, balances, **variant)
  gives a ReplayRow for the start and each spin of a played session, with the
  chances from there; a list the rules cannot produce is refused.
- series(base_unit, initial_balance, goal, max_loss, sessions, *,
  bankroll=None, **variant) gives a SeriesResult: the exact distribution of the
  total of many sessions in a row, played on the player's own money (the
  initial balance) unless another bankroll is given (math.inf: unlimited),
  with the chance of running short.
- bankroll_for(base_unit, initial_balance, goal, max_loss, sessions, *,
  ruin=0.01, **variant) gives the SeriesResult on the least bankroll on which
  the sessions run short before the last with a chance of at most ruin.

series and bankroll_for need numpy, which is loaded with the first of them.
"""

import importlib.metadata
from typing import TYPE_CHECKING, Any

from vantorix_analysis._exact import (
    ExactResult,
    Exposure,
    ExposureRow,
    FrontierRow,
    PlanRow,
    ReplayRow,
    SimulationResult,
    StateCapError,
    UnitRow,
    chance_from,
    exact,
    exposure,
    frontier,
    host_estimate_range,
    host_pick_chances,
    plans,
    rank,
    replay,
    simulate,
)
from vantorix_analysis._results import exact_result_repr

try:
    __version__ = importlib.metadata.version("vantorix")
except importlib.metadata.PackageNotFoundError:
    # Files copied into the host by hand may leave the package's record behind.
    __version__ = "unknown"

# The struct sequence's own repr would show every pair of the distribution.
ExactResult.__repr__ = exact_result_repr  # type: ignore[method-assign,assignment]

if TYPE_CHECKING:
    from vantorix_analysis._series import SeriesResult, bankroll_for, series


# The names of the numpy part, loaded with the first of them.
LAZY = ("series", "bankroll_for", "SeriesResult")


def __getattr__(name: str) -> Any:
    # numpy is loaded with the first series: its BLAS threads would otherwise
    # spin beside every exact solve of a process that never asks for one.
    if name in LAZY:
        from vantorix_analysis import _series

        return getattr(_series, name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(set(globals()) | set(LAZY))


__all__ = [
    "__version__",
    "bankroll_for",
    "ExactResult",
    "Exposure",
    "ExposureRow",
    "FrontierRow",
    "PlanRow",
    "ReplayRow",
    "UnitRow",
    "chance_from",
    "exposure",
    "plans",
    "replay",
    "SeriesResult",
    "SimulationResult",
    "StateCapError",
    "exact",
    "frontier",
    "host_estimate_range",
    "host_pick_chances",
    "rank",
    "series",
    "simulate",
]
