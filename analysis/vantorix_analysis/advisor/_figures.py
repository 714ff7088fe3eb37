"""The figures of each section of the page, computed from what the page sends.
Every figure goes out as Python's repr of its value, so that the page shows,
and a test reads, exactly what the analysis gave; the charts get plain
numbers. A setting past the state cap gets the Monte Carlo figure, marked."""

from __future__ import annotations

import math
from collections.abc import Callable, Mapping, Sequence
from concurrent.futures import ThreadPoolExecutor
from typing import Any

import vantorix_analysis as va
from vantorix_analysis import _exact
from vantorix_analysis.advisor import _inputs
from vantorix_analysis.advisor._inputs import Amount, Refused, Setting
from vantorix_analysis.advisor._jobs import Job

type Data = dict[str, Any]

# The Monte Carlo of a setting past the state cap: sessions and seed.
SIMULATED_SESSIONS = 100_000
SEED = 1
# The most bars a distribution is drawn with.
MOST_BARS = 240
# Chances below this are left out of a chart's tails (never out of a figure).
TAIL = 1e-12
PLAN_KEYS = {"Vantorix": "vantorix", "bold play": "bold_play", "flat bets": "flat_bets"}
# The chance of running short that the bankroll shown keeps to.
RUIN = 0.01


def r(value: object) -> str | None:
    """A figure as the page carries it: repr of the value, None as null."""
    return None if value is None else repr(value)


def together(*calls: Callable[[], Any]) -> list[Any]:
    """The calls run side by side (the solves release the GIL); the first error
    of them is raised once all have ended."""
    if len(calls) == 1:
        return [calls[0]()]
    with ThreadPoolExecutor(max_workers=len(calls)) as pool:
        futures = [pool.submit(call) for call in calls]
        errors = [f.exception() for f in futures]
    for error in errors:
        if error is not None:
            raise error
    return [f.result() for f in futures]


def refusals(default: str | None) -> Callable[[Exception], Refused]:
    return lambda error: _inputs.refusal(error, default)


def bins(points: Sequence[tuple[float, float]], most: int = MOST_BARS) -> Data:
    """A distribution as bars: (x, chance) pairs as they are, or summed into at
    most `most` bins of equal width, the tails below TAIL left out."""
    kept = [(x, p) for x, p in points if p >= TAIL]
    if not kept:
        return {"x": [], "y": [], "width": None}
    if len(kept) <= most:
        return {"x": [x for x, _ in kept], "y": [p for _, p in kept], "width": None}
    low, high = kept[0][0], kept[-1][0]
    width = (high - low) / most or 1.0
    sums = [0.0] * (most + 1)
    for x, p in kept:
        sums[min(most, int((x - low) / width))] += p
    xs = [low + (i + 0.5) * width for i in range(most + 1)]
    pairs = [(x, p) for x, p in zip(xs, sums) if p > 0]
    return {"x": [x for x, _ in pairs], "y": [p for _, p in pairs], "width": width}


def simulation(s: Setting, unit: Amount, job: Job) -> Data:
    sim = va.simulate(
        unit,
        *s.args[1:],
        sessions=SIMULATED_SESSIONS,
        seed=SEED,
        mode=s.mode,
        la_partage=s.la_partage,
        max_half_bet=s.max_half_bet,
        progress=job.progress,
    )
    return {
        "p_goal": r(sim.p_goal),
        "low": r(sim.low),
        "high": r(sim.high),
        "sessions": r(sim.sessions),
        "seed": SEED,
    }


def session(params: Mapping[str, object], cap: int, job: Job) -> Data:
    """One session: the chance beside the ceiling and the other plans, what it
    costs, and the exposure ladder."""
    s = _inputs.setting(params, cap)
    seconds = _inputs.seconds_per_spin(params)
    kw = dict(s.variant, progress=job.progress)
    try:
        result, rows, ladder = together(
            lambda: va.exact(*s.args, **kw),
            lambda: va.plans(*s.args, **kw),
            lambda: va.exposure(*s.args, **kw),
        )
    except va.StateCapError as error:
        return past_cap(s, job, str(error))
    return {
        "exact": True,
        "figures": session_figures(result, seconds),
        "plans": [plan_row(row) for row in rows],
        "exposure": exposure_rows(ladder),
        "distribution": distribution(result, s),
        "setting": setting_of(s),
    }


def setting_of(s: Setting) -> Data:
    return {
        "base_unit": r(s.base_unit),
        "initial_balance": r(s.initial_balance),
        "goal": r(s.goal),
        "max_loss": r(s.max_loss),
    }


def session_figures(result: _exact.ExactResult, seconds: float) -> Data:
    low, high = result.host_estimate_range
    return {
        "p_goal": r(result.p_goal),
        "ceiling": r(result.ceiling),
        "p_loss_limit": r(result.p_loss_limit),
        "p_table_limit": r(result.p_table_limit),
        "expected_result": r(result.expected_result),
        "expected_staked": r(result.expected_staked),
        "expected_final_balance": r(result.expected_final_balance),
        "mean_loss_when_missed": r(result.mean_loss_when_missed),
        "mean_gain_when_reached": r(result.mean_gain_when_reached),
        "worst_result": r(result.worst_result),
        "expected_spins": r(result.expected_spins),
        "expected_seconds": r(result.expected_spins * seconds),
        "host_low": r(low),
        "host_high": r(high),
        "states": r(result.states),
    }


def plan_row(row: _exact.PlanRow) -> Data:
    return {
        "plan": row.plan,
        "key": PLAN_KEYS.get(row.plan, row.plan),
        "p_goal": r(row.p_goal),
        "p_loss_limit": r(row.p_loss_limit),
        "expected_result": r(row.expected_result),
        "expected_spins": r(row.expected_spins),
        "expected_staked": r(row.expected_staked),
    }


def exposure_rows(ladder: _exact.Exposure) -> Data:
    """Each stake with the balance a run of misses uses up to and including it,
    B(2^(k+1) - 1) for the base stake B, in cents as the session keeps it."""
    rungs = ladder.rungs
    base = rungs[0].stake if rungs else 0.0
    return {
        "p_table_limit": r(ladder.p_table_limit),
        "rungs": [
            {
                "stake": r(rung.stake),
                "half_bet": r(rung.half_bet),
                "balance_needed": r(round(base * (2 ** (k + 1) - 1), 2)),
                "p_reach": r(rung.p_reach),
            }
            for k, rung in enumerate(rungs)
        ],
    }


def distribution(result: _exact.ExactResult, s: Setting) -> Data:
    """The session's result (final balance less the start), split at the goal:
    the loss when it is missed and the gain when it is reached, each chance
    given the side it is on."""
    start = round(s.initial_balance, 2)
    target = start + round(s.goal, 2)
    missed = [(b - start, p) for b, p in result.final_balance_distribution if b < target]
    reached = [(b - start, p) for b, p in result.final_balance_distribution if b >= target]
    p_missed = math.fsum(p for _, p in missed)
    p_reached = math.fsum(p for _, p in reached)
    return {
        "missed": bins([(x, p / p_missed) for x, p in missed]) if p_missed else bins([]),
        "reached": bins([(x, p / p_reached) for x, p in reached]) if p_reached else bins([]),
        "p_missed": p_missed,
        "p_reached": p_reached,
    }


def past_cap(s: Setting, job: Job, text: str) -> Data:
    job.check()
    return {
        "exact": False,
        "past_cap": text,
        "simulation": simulation(s, s.base_unit, job),
        "figures": {"ceiling": r(ceiling(s))},
        "setting": setting_of(s),
    }


def ceiling(s: Setting) -> float | None:
    goal, loss = round(s.goal, 2), round(s.max_loss, 2)
    return loss / (goal + loss) if goal + loss > 0 else None


def units(params: Mapping[str, object], cap: int, job: Job) -> Data:
    """The host's base units by exact chance, with the range of the host's
    figure, the chance its search picks each, and each one's costs."""
    s = _inputs.setting(params, cap)
    seconds = _inputs.seconds_per_spin(params)
    listed = _inputs.units(params, s)
    try:
        rows = va.rank(
            listed, *s.args[1:], results=True, progress=job.progress, **s.variant
        )  # fmt: skip
    except (TypeError, ValueError) as error:
        raise refusals("units")(error) from None
    out = []
    for row in rows:
        item: Data = {"unit": r(row.unit), "exact": row.p_goal is not None}
        if row.result is not None:
            low, high = row.result.host_estimate_range
            item.update(
                p_goal=r(row.p_goal),
                host_low=r(low),
                host_high=r(high),
                host_pick_chance=r(row.host_pick_chance),
                expected_result=r(row.result.expected_result),
                expected_spins=r(row.result.expected_spins),
                expected_seconds=r(row.result.expected_spins * seconds),
            )
        else:
            job.check()
            item["simulation"] = simulation(s, row.unit, job)
        out.append(item)
    passed = [row.unit for row in rows]
    dropped = [unit for unit in listed if unit not in passed]
    return {"rows": out, "dropped": [r(unit) for unit in dropped], "base_unit": r(s.base_unit)}


def frontier(params: Mapping[str, object], cap: int, job: Job) -> Data:
    """Every goal at every loss limit of the grid: the chance of the goal, its
    ceiling and the expected result of each cell."""
    s = _inputs.setting(params, cap)
    goals, losses = _inputs.frontier_grid(params, s)
    try:
        rows = va.frontier(
            s.base_unit, s.initial_balance, goals, losses, progress=job.progress, **s.variant
        )
    except (TypeError, ValueError) as error:
        raise refusals("goals")(error) from None
    by_cell = {(row.goal, row.max_loss): row for row in rows}
    cells = [
        {
            "goal": r(row.goal),
            "max_loss": r(row.max_loss),
            "p_goal": r(row.p_goal),
            "ceiling": r(row.ceiling),
            "expected_result": r(row.expected_result),
        }
        for row in rows
    ]
    return {
        "goals": goals,
        "losses": losses,
        "goal_reprs": [r(goal) for goal in goals],
        "loss_reprs": [r(loss) for loss in losses],
        # z[i][j]: the loss limit losses[i] and the goal goals[j].
        "z": [[by_cell[goal, loss].p_goal for goal in goals] for loss in losses],
        "results": [[by_cell[goal, loss].expected_result for goal in goals] for loss in losses],
        "cells": cells,
    }


def series(params: Mapping[str, object], cap: int, job: Job) -> Data:
    """Many sessions on the player's bankroll, and the bankroll that keeps the
    chance of running short at 1% or below."""
    s = _inputs.setting(params, cap)
    sessions, bankroll = _inputs.series_inputs(params, s)
    kw = dict(s.variant, progress=job.progress)
    try:
        played, enough = together(
            lambda: va.series(*s.args, sessions, bankroll=bankroll, **kw),
            lambda: va.bankroll_for(*s.args, sessions, ruin=RUIN, **kw),
        )
    except (TypeError, ValueError) as error:
        if isinstance(error, va.StateCapError):
            raise Refused(None, str(error)) from None
        raise refusals("sessions")(error) from None
    totals = [(float(t), float(p)) for t, p in zip(played.totals, played.probabilities)]
    return {
        "figures": {
            "sessions": r(played.sessions),
            "bankroll": r(played.bankroll),
            "p_ahead": r(played.p_ahead),
            "p_behind": r(played.p_behind),
            "p_even": r(played.p_even),
            "expected_total": r(played.expected_total),
            "q05": r(played.q05),
            "q50": r(played.q50),
            "q95": r(played.q95),
            "p_beyond_loss_limit": r(played.p_beyond_loss_limit),
            "p_ruined": r(played.p_ruined),
            "expected_sessions": r(played.expected_sessions),
            "error_bound": r(played.error_bound),
            "bankroll_for": r(enough.bankroll),
            "bankroll_for_p_ruined": r(enough.p_ruined),
            "ruin": r(RUIN),
        },
        "totals": bins(totals),
        "ruin_by_session": [float(p) for p in played.ruin_by_session],
        "unlimited": played.bankroll == math.inf,
    }


def chance(params: Mapping[str, object], cap: int, job: Job) -> Data:
    """The chance of the goal from a state of the session: its balance, high
    and next stake."""
    s = _inputs.setting(params, cap)
    balance, high, stake = _inputs.state_inputs(params)
    try:
        result = va.chance_from(
            *s.args,
            balance=balance,  # type: ignore[arg-type]
            high=high,  # type: ignore[arg-type]
            stake=stake,  # type: ignore[arg-type]
            progress=job.progress,
            **s.variant,
        )
    except va.StateCapError as error:
        raise Refused(None, str(error)) from None
    except (TypeError, ValueError) as error:
        raise refusals("balance")(error) from None
    return {
        "figures": {
            "p_goal": r(result.p_goal),
            "p_loss_limit": r(result.p_loss_limit),
            "p_table_limit": r(result.p_table_limit),
            "expected_final_balance": r(result.expected_final_balance),
            "expected_spins": r(result.expected_spins),
        }
    }


def replay(params: Mapping[str, object], cap: int, job: Job) -> Data:
    """A played session's balances, spin by spin, with the chance of the goal
    from each."""
    s = _inputs.setting(params, cap)
    played = _inputs.balances(params)
    try:
        rows = va.replay(*s.args, played, progress=job.progress, **s.variant)  # type: ignore[arg-type]
    except va.StateCapError as error:
        raise Refused(None, str(error)) from None
    except (TypeError, ValueError) as error:
        raise refusals("balances")(error) from None
    return {
        "rows": [
            {
                "spin": row.spin,
                "balance": r(row.balance),
                "high": r(row.high),
                "stake": r(row.stake),
                "p_goal": r(row.p_goal),
                "p_loss_limit": r(row.p_loss_limit),
                "expected_final_balance": r(row.expected_final_balance),
            }
            for row in rows
        ]
    }


FIGURES: dict[str, Callable[[Mapping[str, object], int, Job], Data]] = {
    "session": session,
    "units": units,
    "frontier": frontier,
    "series": series,
    "chance": chance,
    "replay": replay,
}
