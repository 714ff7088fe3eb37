"""The command line's one JSON object: the setting and every figure computed,
and with --plot the charts written."""

from __future__ import annotations

from pathlib import Path
from typing import TYPE_CHECKING, Any

from vantorix_analysis import _exact
from vantorix_analysis._figures import Figures, Frontier, Main, Ranking
from vantorix_analysis._options import Options

if TYPE_CHECKING:
    from vantorix_analysis._series import SeriesResult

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
        "past_state_cap": result is None,
    }
    if result is not None:
        out.update(
            {
                "p_goal": result.p_goal,
                "ceiling": result.ceiling,
                "p_loss_limit": result.p_loss_limit,
                "p_table_limit": result.p_table_limit,
                "expected_final_balance": result.expected_final_balance,
                "expected_spins": result.expected_spins,
                "expected_staked": result.expected_staked,
                "states": result.states,
                "host_estimate_range": list(result.host_estimate_range),
                "final_balance_distribution": [
                    list(pair) for pair in result.final_balance_distribution
                ],
            }
        )
    if main.simulation is not None:
        out["simulation"] = simulation_json(options, main.simulation)
    return out


def ranking_json(options: Options, ranking: Ranking) -> Object:
    rows = []
    for (unit, p_goal, pick), simulation in zip(ranking.rows, ranking.simulations, strict=True):
        row: Object = {
            "unit": unit,
            "p_goal": p_goal,
            "host_pick_chance": pick,
            "past_state_cap": p_goal is None,
        }
        if simulation is not None:
            row["simulation"] = simulation_json(options, simulation)
        rows.append(row)
    return {"ranking": rows, "left_out_by_filter": ranking.dropped}


def frontier_json(frontier: Frontier) -> Object:
    fields = _exact.FrontierRow.__match_args__
    return {
        "goals": frontier.goals,
        "losses": frontier.losses,
        "rows": [dict(zip(fields, row)) for row in frontier.rows],
    }


def series_json(s: SeriesResult) -> Object:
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
    if figures.ranking is not None:
        out.update(ranking_json(options, figures.ranking))
    if figures.frontier is not None:
        out["frontier"] = frontier_json(figures.frontier)
    if figures.series is not None:
        out["series"] = series_json(figures.series)
    if options.plot is not None:
        out["charts"] = [str(path) for path in charts]
    return out
