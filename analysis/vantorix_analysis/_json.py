"""The command line's one JSON object: the setting and every figure computed,
and with --plot the charts written. Figures keep the names of the analysis's
fields; an unlimited bankroll, which JSON cannot hold as a number, is null."""

from __future__ import annotations

import math
from pathlib import Path
from typing import Any

from vantorix_analysis import _exact
from vantorix_analysis._figures import (
    Figures,
    FromState,
    Frontier,
    Ladder,
    Main,
    Plans,
    Ranking,
    Replay,
    Series,
)
from vantorix_analysis._options import Options

# Tails of a series' distribution below this, on each side, are left out: the
# transforms' rounding is larger.
JSON_TAIL = 1e-15

type Object = dict[str, Any]


def simulation_json(options: Options, simulation: _exact.SimulationResult) -> Object:
    return {
        "sessions": simulation.sessions,
        "seed": options.seed,
        "reached_goal": simulation.reached_goal,
        "p_goal": simulation.p_goal,
        "low": simulation.low,
        "high": simulation.high,
    }


def fields(row: Any) -> Object:
    """A result row as an object of its own fields."""
    return dict(zip(type(row).__match_args__, row, strict=True))


def result_json(options: Options, result: _exact.ExactResult) -> Object:
    """An ExactResult's figures, without its distribution, and the time its
    spins take."""
    out = fields(result)
    del out["final_balance_distribution"]
    out["host_estimate_range"] = list(result.host_estimate_range)
    out["expected_seconds"] = result.expected_spins * options.seconds_per_spin
    return out


def main_json(options: Options, main: Main) -> Object:
    result = main.result
    out: Object = {
        "base_unit": options.base_unit,
        "initial_balance": options.balance,
        "goal": options.goal,
        "max_loss": options.loss,
        "mode": options.mode,
        "la_partage": options.la_partage,
        "max_half_bet": options.max_half_bet,
        "state_cap": options.state_cap,
        "seconds_per_spin": options.seconds_per_spin,
        "past_state_cap": result is None,
    }
    if result is not None:
        out.update(result_json(options, result))
        out["house_edge"] = 2 / 111 if options.la_partage else 1 / 37
        out["final_balance_distribution"] = [
            list(pair) for pair in result.final_balance_distribution
        ]
    if main.simulation is not None:
        out["simulation"] = simulation_json(options, main.simulation)
    return out


def plans_json(options: Options, plans: Plans) -> Object:
    rows = []
    for row in plans.rows:
        out = fields(row)
        out["expected_seconds"] = row.expected_spins * options.seconds_per_spin
        rows.append(out)
    return {"plans": rows}


def ladder_json(ladder: Ladder) -> Object:
    rungs, needed = [], 0.0
    for rung in ladder.exposure.rungs:
        needed = round(needed + rung.stake, 2)
        rungs.append({**fields(rung), "balance_needed": needed})
    return {"rungs": rungs, "p_table_limit": ladder.exposure.p_table_limit}


def from_json(options: Options, there: FromState) -> Object:
    state = there.state
    return {
        "balance": state.balance,
        "high": state.high,
        "stake": state.stake,
        **result_json(options, there.result),
    }


def replay_json(replay: Replay) -> Object:
    return {
        "file": str(replay.played.path),
        "rows": [fields(row) for row in replay.rows],
        "ended_by": replay.ended_by,
    }


def ranking_json(options: Options, ranking: Ranking) -> Object:
    rows = []
    for unit_row, simulation in zip(ranking.rows, ranking.simulations, strict=True):
        result = unit_row.result
        row: Object = {
            "unit": unit_row.unit,
            "p_goal": unit_row.p_goal,
            "host_pick_chance": unit_row.host_pick_chance,
            "past_state_cap": unit_row.p_goal is None,
            "result": None if result is None else result_json(options, result),
        }
        if simulation is not None:
            row["simulation"] = simulation_json(options, simulation)
        rows.append(row)
    return {"ranking": rows, "left_out_by_filter": ranking.dropped}


def frontier_json(frontier: Frontier) -> Object:
    return {
        "goals": frontier.goals,
        "losses": frontier.losses,
        "rows": [fields(row) for row in frontier.rows],
    }


def series_json(series: Series) -> Object:
    s = series.result
    p = s.probabilities
    cumulative = p.cumsum()
    low = int((cumulative <= JSON_TAIL).sum())
    high = len(p) - int((cumulative >= 1 - JSON_TAIL).sum()) + 1
    low, high = min(low, len(p) - 1), max(min(high, len(p)), low + 1)
    names = (
        "sessions",
        "bankroll",
        "p_ahead",
        "p_behind",
        "p_even",
        "expected_total",
        "q05",
        "q50",
        "q95",
        "p_beyond_loss_limit",
        "p_ruined",
        "expected_sessions",
        "error_bound",
    )
    out: Object = {name: getattr(s, name) for name in names}
    if s.bankroll == math.inf:
        out["bankroll"] = None
    out["money"] = series.money
    if series.ruin is not None:
        out["ruin"] = series.ruin
    out["distribution"] = {
        "first_total": float(s.totals[low]),
        "step": s.step,
        "probabilities": [float(x) for x in p[low:high]],
        "left_out": float(p[:low].sum() + p[high:].sum()),
    }
    if s.ruin_by_session is not None:
        out["ruin_by_session"] = [float(x) for x in s.ruin_by_session]
    return out


def as_json(options: Options, figures: Figures, charts: list[Path]) -> Object:
    assert figures.main is not None
    out = main_json(options, figures.main)
    if figures.plans is not None:
        out.update(plans_json(options, figures.plans))
    if figures.ladder is not None:
        out["exposure"] = ladder_json(figures.ladder)
    if figures.from_state is not None:
        out["chance_from"] = from_json(options, figures.from_state)
    if figures.replay is not None:
        out["replay"] = replay_json(figures.replay)
    if figures.ranking is not None:
        out.update(ranking_json(options, figures.ranking))
    if figures.frontier is not None:
        out["frontier"] = frontier_json(figures.frontier)
    if figures.series is not None:
        out["series"] = series_json(figures.series)
    if options.plot is not None:
        out["charts"] = [str(path) for path in charts]
    return out
