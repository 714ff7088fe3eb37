"""The command line's tables: the setting's figures, the ranking of units, the
frontier and the series, each printed as soon as it is computed."""

from __future__ import annotations

import sys
from pathlib import Path
from typing import TYPE_CHECKING

from vantorix_analysis import _exact
from vantorix_analysis._figures import Frontier, Main, Part, Ranking
from vantorix_analysis._options import Options

if TYPE_CHECKING:
    from vantorix_analysis._series import SeriesResult

# A printed frontier splits its goals into blocks that keep lines this short.
TABLE_WIDTH = 100
# Why the host's filter leaves a unit out, as its search applies it.
FILTER_WHY = (
    "above the goal, the start or the loss limit, or with a base stake "
    "round(3 * unit, 2) that is not positive"
)


def percent(p: float) -> str:
    return f"{100 * p:.2f}%"


def interval(simulation: _exact.SimulationResult) -> str:
    return f"{percent(simulation.low)} to {percent(simulation.high)}"


def aligned(rows: list[tuple[str, str]]) -> None:
    width = max(len(name) for name, _ in rows)
    for name, value in rows:
        print(f"  {name:<{width}}  {value}")


def print_main(options: Options, main: Main) -> None:
    print(
        f"Base unit {options.base_unit}, balance {options.balance}, goal +{options.goal}, "
        f"loss limit -{options.loss} ({options.variant_words})"
    )
    result, simulation = main.result, main.simulation
    if result is not None:
        low, high = result.host_estimate_range
        rows = [
            (
                "Chance of the goal",
                f"{percent(result.p_goal)}, the ceiling no strategy can pass "
                f"{percent(result.ceiling)}",
            ),
            ("Chance the loss limit stops it", percent(result.p_loss_limit)),
            ("Chance the table limit stops it", percent(result.p_table_limit)),
            ("Expected final balance", f"{result.expected_final_balance:.2f}"),
            ("Expected result", f"{result.expected_final_balance - options.balance:+.2f}"),
            ("Expected spins", f"{result.expected_spins:.1f}"),
            ("Expected total staked", f"{result.expected_staked:.2f}"),
            ("Host's figure (95% of the time)", f"{low:.1f}% to {high:.1f}%"),
            ("States solved", f"{result.states:,} in {main.seconds:.3f} s"),
        ]
    else:
        rows = [("Exact figures", f"past the state cap: more than {options.state_cap:,} states")]
    if simulation is not None:
        rows.append(
            (
                "Monte Carlo chance of the goal",
                f"{percent(simulation.p_goal)} (95%: {interval(simulation)}; "
                f"{simulation.sessions:,} sessions, seed {options.seed})",
            )
        )
    aligned(rows)


def print_ranking(options: Options, ranking: Ranking) -> None:
    print()
    dropped = ", ".join(str(unit) for unit in ranking.dropped)
    if not ranking.rows:
        print(
            f"No base unit of --units passes the host's filter ({FILTER_WHY}): {dropped}. The "
            f"host's search would return the first of its units, with 0.0."
        )
        return
    print(
        "Base units, best exact chance first (the host's search picks by "
        f"{_exact.HOST_SESSIONS}-session estimates):"
    )
    print(f"  {'unit':>8}  {'chance':>8}  {'host figure 95%':>17}  {'host picks it':>13}")
    for (unit, p_goal, pick), simulation in zip(ranking.rows, ranking.simulations, strict=True):
        if p_goal is None:
            line = f"  {unit!s:>8}  past the state cap: more than {options.state_cap:,} states"
            if simulation is not None:
                line += f"; Monte Carlo {percent(simulation.p_goal)} ({interval(simulation)})"
            print(line)
            continue
        low, high = _exact.host_estimate_range(p_goal)
        shown_pick = "unknown" if pick is None else percent(pick)
        print(
            f"  {unit!s:>8}  {percent(p_goal):>8}  {f'{low:.1f}% to {high:.1f}%':>17}"
            f"  {shown_pick:>13}"
        )
    if any(pick is None for _, _, pick in ranking.rows):
        print(
            "  The host's pick chances stay unknown while a unit is past the state cap: each "
            "depends on every unit's chance (a larger --state-cap solves it)."
        )
    if ranking.dropped:
        print(f"  Left out by the host's filter ({FILTER_WHY}): {dropped}")


def is_setting(options: Options, row: _exact.FrontierRow) -> bool:
    return row.goal == options.goal and row.max_loss == options.loss


def print_frontier(options: Options, frontier: Frontier) -> None:
    goals, losses, rows = frontier.goals, frontier.losses, frontier.rows
    print()
    print(
        "Every goal at every loss limit: the chance of the goal and the expected result "
        "(* the setting above)"
    )
    corner = "loss limit \\ goal"
    label = max(len(corner), *(len(str(loss)) + 1 for loss in losses))
    cell = 15
    per_block = max(1, (TABLE_WIDTH - label - 2) // cell)
    for start in range(0, len(goals), per_block):
        block = range(start, min(start + per_block, len(goals)))
        print(f"  {corner:<{label}}" + "".join(f"{f'+{goals[j]}':>{cell}}" for j in block))
        for i, loss in enumerate(losses):
            cells = []
            for j in block:
                row = rows[i * len(goals) + j]
                mark = "*" if is_setting(options, row) else " "
                cells.append(f"{100 * row.p_goal:5.1f}% {row.expected_result:+7.1f}{mark}")
            print(f"  {f'-{loss}':>{label}}" + "".join(f"{c:>{cell}}" for c in cells))
    best = max(rows, key=lambda r: r.p_goal / r.ceiling if r.ceiling else 0)
    print(
        f"  Closest to its ceiling: goal +{best.goal}, loss limit -{best.max_loss}, "
        f"{percent(best.p_goal)} of {percent(best.ceiling)}"
    )


def print_series(options: Options, s: SeriesResult) -> None:
    print()
    within = (
        f", played while a bankroll of {s.bankroll} covers the loss limit"
        if s.bankroll is not None
        else ""
    )
    print(
        f"{s.sessions} sessions in a row, each from the balance the last one left{within} "
        f"(every chance within {s.error_bound:.0e}):"
    )
    rows = [
        ("Chance of being ahead", percent(s.p_ahead)),
        ("Chance of being behind", percent(s.p_behind)),
        ("Chance of ending even", percent(s.p_even)),
        ("Expected total", f"{s.expected_total:+.2f}"),
        ("Total 5% / 50% / 95% of the time", f"{s.q05:+.2f} / {s.q50:+.2f} / {s.q95:+.2f}"),
        (f"Chance of losing more than {options.loss} in all", percent(s.p_beyond_loss_limit)),
    ]
    if s.p_ruined is not None and s.expected_sessions is not None:
        rows += [
            ("Chance the bankroll ran short before the last", percent(s.p_ruined)),
            ("Sessions played on average", f"{s.expected_sessions:.2f} of {s.sessions}"),
        ]
    aligned(rows)


def show(options: Options, part: Part) -> None:
    """Prints a part, and sends it on before the next part's solves."""
    if isinstance(part, Main):
        print_main(options, part)
    elif isinstance(part, Ranking):
        print_ranking(options, part)
    elif isinstance(part, Frontier):
        print_frontier(options, part)
    else:
        print_series(options, part)
    sys.stdout.flush()


def show_charts(charts: list[Path]) -> None:
    for path in charts:
        print(f"Chart: {path}")
