"""The command line's charts: the chance by unit and the final balance in
--plot's file; the frontier, the series, the plans, the exposure ladder and a
replayed session beside it; a chart that cannot be written is one refusal,
whichever it is."""

from __future__ import annotations

import importlib.metadata
import math
import re
from pathlib import Path
from typing import TYPE_CHECKING, Any

from vantorix_analysis import _exact
from vantorix_analysis._errors import CommandError
from vantorix_analysis._figures import Figures, Frontier, Ladder, Main, Plans, Replay, Series
from vantorix_analysis._options import Options
from vantorix_analysis._text import chance

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

DPI = 110


def plot_requirement() -> str:
    """matplotlib as the package's plot extra requires it, from the installed
    package's record; plain matplotlib where that record is missing."""
    try:
        requires = importlib.metadata.requires("vantorix") or []
    except importlib.metadata.PackageNotFoundError:
        requires = []
    for requirement in requires:
        spec, _, marker = requirement.partition(";")
        if re.search(r"""extra\s*==\s*["']plot["']""", marker):
            return spec.strip()
    return "matplotlib"


def require_matplotlib() -> None:
    """Refuses --plot without matplotlib, before any solve."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        raise CommandError(
            "--plot draws with matplotlib, which is not installed: "
            f'pip install "{plot_requirement()}"'
        ) from None


def percent(p: float) -> str:
    return f"{100 * p:.2f}%"


def beside(path: Path, what: str) -> Path:
    return path.with_name(f"{path.stem}_{what}{path.suffix or '.png'}")


def draw(options: Options, figures: Figures) -> list[Path]:
    """Writes every chart there is to draw; the files written."""
    assert options.plot is not None and figures.main is not None
    path = options.plot
    solved = sorted(
        (
            row
            for row in (figures.ranking.rows if figures.ranking else [])
            if row.p_goal is not None
        ),
        key=lambda row: row.unit,
    )
    if len(solved) < 2 and figures.main.result is None and not (figures.frontier or figures.series):
        raise CommandError(
            "--plot: nothing to draw: the setting is past the state cap, and --units does not "
            "give two units to compare"
        )
    written = []
    try:
        if len(solved) >= 2 or figures.main.result is not None:
            written.append(save(main_chart(options, figures.main, solved), path))
        if figures.frontier is not None:
            figure = frontier_chart(options, figures.frontier)
            written.append(save(figure, beside(path, "frontier")))
        if figures.series is not None:
            figure = series_chart(options, figures.series)
            written.append(save(figure, beside(path, "series")))
        if figures.plans is not None:
            written.append(save(plans_chart(options, figures.plans), beside(path, "plans")))
        if figures.ladder is not None and figures.ladder.exposure.rungs:  # a stake to draw
            written.append(save(exposure_chart(options, figures.ladder), beside(path, "exposure")))
        if figures.replay is not None:
            written.append(save(replay_chart(options, figures.replay), beside(path, "replay")))
    except OSError as error:
        where = error.filename or path
        raise CommandError(f"cannot write the chart to {where}: {error.strerror}") from None
    return written


def save(figure: Figure, path: Path) -> Path:
    figure.tight_layout()
    figure.savefig(path, dpi=DPI)
    return path


def title_of(options: Options) -> str:
    title = (
        f"Vantorix: base unit {options.base_unit}, balance {options.balance}, "
        f"goal +{options.goal}, loss limit -{options.loss}"
    )
    # A long variant goes on a line of its own, so that the title fits the chart.
    variant = f"({options.variant_words})"
    return title + (f"\n{variant}" if len(title) + len(variant) > 80 else f" {variant}")


def main_chart(options: Options, main: Main, solved: list[_exact.UnitRow]) -> Figure:
    """The chance by unit when two or more units are solved, the distribution of
    the final balance when the setting is."""
    result = main.result
    panels = (["by unit"] if len(solved) >= 2 else []) + (["finals"] if result else [])
    from matplotlib.figure import Figure

    figure = Figure(figsize=(12 if len(panels) == 2 else 7.5, 5.6))
    grid = figure.subplots(1, len(panels), squeeze=False)
    axes = dict(zip(panels, grid[0], strict=True))
    figure.suptitle(
        f"Vantorix: balance {options.balance}, goal +{options.goal}, "
        f"loss limit -{options.loss} ({options.variant_words})"
    )
    if "by unit" in axes:
        by_unit(axes["by unit"], options, result, solved)
    if "finals" in axes and result is not None:
        finals(axes["finals"], options, result)
    return figure


def legend_below(ax: Axes, columns: int = 1, handles: list[Any] | None = None) -> None:
    """The legend under the panel, where it hides nothing drawn."""
    if handles is None:
        handles, _ = ax.get_legend_handles_labels()
    ax.legend(
        handles=handles,
        loc="upper center",
        bbox_to_anchor=(0.5, -0.14),
        ncol=columns,
        fontsize=8,
        frameon=False,
    )


def by_unit(
    ax: Axes,
    options: Options,
    result: _exact.ExactResult | None,
    solved: list[_exact.UnitRow],
) -> None:
    """Each unit a point of its own, the range of the host's figure through it,
    on the whole scale of chances: the units differ by less than that range."""
    at = list(range(len(solved)))
    chances = [100 * row.p_goal for row in solved if row.p_goal is not None]
    ranges = [_exact.host_estimate_range(c / 100) for c in chances]
    ax.errorbar(
        at,
        chances,
        yerr=[
            [c - low for c, (low, _) in zip(chances, ranges, strict=True)],
            [high - c for c, (_, high) in zip(chances, ranges, strict=True)],
        ],
        fmt="o",
        color="tab:blue",
        ecolor="tab:orange",
        elinewidth=2,
        capsize=5,
        label=f"exact chance of the goal; bar: the host's {_exact.HOST_SESSIONS}-session "
        "figure, 95% of the time",
    )
    best = max(at, key=lambda i: chances[i])
    ax.plot(
        [best],
        [chances[best]],
        "o",
        markersize=15,
        markerfacecolor="none",
        markeredgecolor="tab:green",
        markeredgewidth=2,
        linestyle="none",
        label=f"best: base unit {solved[best].unit}, {chances[best]:.2f}%",
    )
    for i, shown in zip(at, chances, strict=True):
        ax.annotate(
            f"{shown:.2f}%",
            (i, shown),
            xytext=(9, 0),
            textcoords="offset points",
            va="center",
            fontsize=7,
        )
    units = [row.unit for row in solved]
    if result is not None:
        if options.base_unit in units:
            ax.plot(
                [units.index(options.base_unit)],
                [100 * result.p_goal],
                "*",
                color="tab:red",
                markersize=13,
                linestyle="none",
                zorder=4,
                label=f"base unit {options.base_unit}, the setting",
            )
        ax.axhline(
            100 * result.ceiling,
            color="tab:grey",
            linestyle="--",
            linewidth=1,
            label=f"ceiling no strategy can pass: {percent(result.ceiling)}",
        )
    ax.set_xticks(at, [str(unit) for unit in units])
    ax.set_xlim(-0.6, len(at) - 0.4)
    ax.set_ylim(0, 100)
    ax.set_title("Chance of the goal by base unit")
    ax.set_xlabel("base unit")
    ax.set_ylabel("chance of the goal (%)")
    ax.grid(alpha=0.3, axis="y")
    legend_below(ax)


def bins(
    pairs: tuple[tuple[float, float], ...], edge: float, most: int = 120
) -> tuple[list[float], list[float], float]:
    """The distribution of the final balance in bins of a round width, at most
    about `most` of them, one of them starting at `edge` (the goal, so that no
    bin holds balances on both sides of it): their starts, their chances and
    the width."""
    balances = [b for b, _ in pairs]
    gaps = [b2 - b1 for b1, b2 in zip(balances[:-1], balances[1:], strict=True)]
    step = max(0.01, min(gaps, default=1))
    span = balances[-1] - balances[0] + step
    width = step
    for factor in (1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000):
        width = step * factor
        if span / width <= most:
            break
    masses: dict[int, float] = {}
    for balance, p in pairs:
        k = math.floor((balance - edge) / width + 1e-9)
        masses[k] = masses.get(k, 0.0) + p
    keys = sorted(masses)
    return [edge + k * width for k in keys], [masses[k] for k in keys], width


def finals(ax: Axes, options: Options, result: _exact.ExactResult) -> None:
    """The chance of each final balance, on a linear scale (a chance of 1e-8
    looks as small as it is), with the start, the expected final balance, the
    loss floor and the goal marked."""
    start = float(options.balance)
    target = start + float(options.goal)
    floor = start - float(options.loss)
    starts, masses, width = bins(result.final_balance_distribution, target)
    from matplotlib.patches import Patch

    colours = ["tab:green" if b >= target else "tab:red" for b in starts]
    ax.bar(starts, [100 * m for m in masses], width=width, align="edge", color=colours)
    pairs = result.final_balance_distribution
    missed = math.fsum(p for b, p in pairs if b < target)
    reached = math.fsum(p for b, p in pairs if b >= target)
    lines = (
        (floor, "tab:red", (4, 2), f"loss floor {floor:.2f} (start - loss limit)"),
        (start, "black", (None), f"start {start:.2f}"),
        (
            result.expected_final_balance,
            "tab:blue",
            (1, 1.5),
            f"expected final balance {result.expected_final_balance:.2f}",
        ),
        (target, "tab:green", (4, 2), f"goal {target:.2f} (start + goal)"),
    )
    for x, colour, dashes, label in lines:
        if dashes is None:
            ax.axvline(x, color=colour, linewidth=1.3, label=label)
        else:
            ax.axvline(x, color=colour, linewidth=1.3, dashes=dashes, label=label)
    ax.set_ylim(0, 100 * max(masses) * 1.08)
    ax.set_title(f"Final balance with base unit {options.base_unit}")
    ax.set_xlabel("final balance")
    ax.set_ylabel(f"chance (%) of a final balance in each bin of {width:.2f}")
    ax.grid(alpha=0.3, axis="y")
    handles, _ = ax.get_legend_handles_labels()
    handles += [
        Patch(color="tab:red", label=f"goal missed: {percent(missed)} in all"),
        Patch(color="tab:green", label=f"goal reached: {percent(reached)} in all"),
    ]
    legend_below(ax, columns=2, handles=handles)


def is_setting(options: Options, row: _exact.FrontierRow) -> bool:
    return row.goal == options.goal and row.max_loss == options.loss


def frontier_chart(options: Options, frontier: Frontier) -> Figure:
    goals = [float(g) for g in frontier.goals]
    losses = [float(m) for m in frontier.losses]
    at = [r for r in frontier.rows if is_setting(options, r)]
    shown = f" ({percent(at[0].p_goal)}, ceiling {percent(at[0].ceiling)})" if at else ""
    setting = f"the setting: goal +{options.goal}, loss limit -{options.loss}{shown}"
    if len(goals) > 1 and len(losses) > 1:
        figure = heatmap(goals, losses, options, frontier, setting)
    else:
        figure = chances_along(goals, losses, options, frontier, setting)
    figure.axes[0].set_title(f"{title_of(options)}\n{figure.axes[0].get_title()}")
    return figure


def heatmap(
    goals: list[float],
    losses: list[float],
    options: Options,
    frontier: Frontier,
    setting: str,
) -> Figure:
    import numpy as np

    shape = (len(losses), len(goals))
    chance = np.array([100 * r.p_goal for r in frontier.rows]).reshape(shape)
    result = np.array([r.expected_result for r in frontier.rows]).reshape(shape)
    from matplotlib.figure import Figure

    figure = Figure(figsize=(9, 6.5))
    ax = figure.subplots()
    mesh = ax.pcolormesh(goals, losses, chance, shading="nearest", cmap="viridis")
    figure.colorbar(mesh, ax=ax, label="chance of the goal (%)")
    lines = ax.contour(
        goals, losses, result, levels=8, colors="white", linewidths=1, linestyles="solid"
    )
    ax.clabel(lines, fmt=lambda v: f"{v:+.0f}", fontsize=9)
    mark_setting(ax, float(options.goal), float(options.loss), setting)
    ax.set_xlabel("goal (profit that ends the session)")
    ax.set_ylabel("loss limit")
    ax.set_title("chance of the goal by goal and loss limit; white lines: expected result")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.1), frameon=False)
    return figure


def mark_setting(ax: Axes, x: float, y: float, setting: str) -> None:
    """The star at the setting asked for."""
    ax.plot(
        [x],
        [y],
        marker="*",
        color="tab:red",
        markersize=18,
        markeredgecolor="white",
        linestyle="none",
        label=setting,
    )


def chances_along(
    goals: list[float],
    losses: list[float],
    options: Options,
    frontier: Frontier,
    setting: str,
) -> Figure:
    """A grid of one row or one column: the chance and the ceiling along it."""
    by_goal = len(goals) > 1 or len(losses) == 1
    along = goals if by_goal else losses
    rows = frontier.rows
    from matplotlib.figure import Figure

    figure = Figure(figsize=(9, 5.5))
    ax = figure.subplots()
    ax.plot(
        along, [100 * r.p_goal for r in rows], "o-", color="tab:blue", label="chance of the goal"
    )
    ax.plot(
        along,
        [100 * r.ceiling for r in rows],
        "--",
        color="tab:grey",
        label="ceiling no strategy can pass",
    )
    result_ax = ax.twinx()
    result_ax.plot(
        along, [r.expected_result for r in rows], "s:", color="tab:red", label="expected result"
    )
    result_ax.set_ylabel("expected result", color="tab:red")
    at = [r for r in rows if is_setting(options, r)]
    if at:
        where = float(options.goal if by_goal else options.loss)
        mark_setting(ax, where, 100 * at[0].p_goal, setting)
    fixed = f"loss limit -{frontier.losses[0]}" if by_goal else f"goal +{frontier.goals[0]}"
    ax.set_xlabel("goal (profit that ends the session)" if by_goal else "loss limit")
    ax.set_ylabel("chance (%)")
    ax.set_title(f"chance of the goal and its ceiling at {fixed}; red: expected result")
    ax.grid(alpha=0.3)
    handles, labels = ax.get_legend_handles_labels()
    more, more_labels = result_ax.get_legend_handles_labels()
    ax.legend(
        handles + more,
        labels + more_labels,
        loc="upper center",
        bbox_to_anchor=(0.5, -0.12),
        ncol=2,
        frameon=False,
    )
    return figure


def binned(s: Any, most: int = 240, tail: float = 1e-5) -> tuple[list[float], list[float], float]:
    """The distribution in at most `most` bins over where all but `tail` of it lies."""
    p, totals = s.probabilities, s.totals
    cumulative = p.cumsum()
    low = int((cumulative < tail).sum())
    high = max(low + 1, len(p) - int((cumulative > 1 - tail).sum()) + 1)
    high = min(high, len(p))
    span = high - low
    width = max(1, math.ceil(span / most))
    edges = range(low, high, width)
    masses = [float(p[i : i + width].sum()) for i in edges]
    starts = [float(totals[i]) for i in edges]
    return starts, masses, width * s.step


def series_chart(options: Options, series: Series) -> Figure:
    from matplotlib.ticker import MaxNLocator

    s = series.result
    # Unlimited money never runs short: no panel of the chance that it does.
    limited = series.money != "unlimited"
    panels = 2 if limited else 1
    from matplotlib.figure import Figure

    figure = Figure(figsize=(7 * panels, 5.2))
    axes = figure.subplots(1, panels, squeeze=False)
    totals_ax = axes[0][0]
    starts, masses, width = binned(s)
    colours = [
        "tab:green" if t > 0 else "tab:red" if t + width <= 0 else "tab:grey" for t in starts
    ]
    totals_ax.bar(starts, [100 * m for m in masses], width=width, align="edge", color=colours)
    totals_ax.axvline(0, color="black", linewidth=1.5, label="zero")
    totals_ax.axvline(
        s.expected_total,
        color="tab:blue",
        linestyle="--",
        linewidth=1.5,
        label=f"expected total {s.expected_total:+.0f}",
    )
    for q, name, colour, dashes in (
        (s.q05, "5%", "tab:purple", (1, 2)),
        (s.q50, "50%", "tab:orange", (4, 2)),
        (s.q95, "95%", "tab:cyan", (1, 2)),
    ):
        totals_ax.axvline(
            q, color=colour, dashes=dashes, linewidth=1.5, label=f"{name} quantile {q:+.0f}"
        )
    totals_ax.set_title(
        f"Total after {s.sessions} sessions: ahead {percent(s.p_ahead)}, "
        f"behind {percent(s.p_behind)}"
    )
    totals_ax.set_xlabel("total result")
    totals_ax.set_ylabel(f"chance (%) of a total in each bin of {width:.2f}")
    totals_ax.grid(alpha=0.3)
    if limited and s.ruin_by_session[-1] > 0.01:
        # Left of this total the money no longer covers the loss limit: after the
        # last session too, so more than the chance of running short before it.
        totals_ax.axvline(
            -(s.bankroll - options.loss),
            color="tab:red",
            dashes=(2, 2),
            linewidth=1.2,
            label=f"left of it, short of the loss limit at the end: "
            f"{percent(s.ruin_by_session[-1])}",
        )
    totals_ax.legend(loc="upper right", fontsize=8)
    if limited:
        ruin_ax = axes[0][1]
        sessions = range(0, s.sessions + 1)
        ruin = [0.0, *(100 * float(x) for x in s.ruin_by_session)]
        ruin_ax.step(sessions, ruin, where="post", color="tab:red")
        ruin_ax.plot(
            [s.sessions - 1],
            [100 * s.p_ruined],
            "o",
            color="tab:red",
            label=f"before the last session: {percent(s.p_ruined)}",
        )
        # A small chance of ruin keeps a scale that shows it; a large one, the whole 100%.
        ruin_ax.set_ylim(0, min(100, max(5, 1.15 * ruin[-1])))
        ruin_ax.set_xlim(0, s.sessions)
        money = (
            f"the player's own {s.bankroll}"
            if series.money == "own"
            else f"a bankroll of {s.bankroll}"
        )
        ruin_ax.set_title(
            f"Chance that {money} no longer covers the loss limit {options.loss}", fontsize=10
        )
        ruin_ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        ruin_ax.set_xlabel("sessions played")
        ruin_ax.set_ylabel("chance of ruin by then (%)")
        ruin_ax.grid(alpha=0.3)
        ruin_ax.legend(loc="upper left", fontsize=8)
    figure.suptitle(title_of(options))
    return figure


PLAN_COLOURS = {"Vantorix": "tab:blue", "bold play": "tab:green", "flat bets": "tab:grey"}
PLAN_NAMES = {"bold play": "bold play\n(the yardstick)"}


def plans_chart(options: Options, plans: Plans) -> Figure:
    """The three plans side by side: the chance of the goal under the ceiling,
    and the expected result with what each stakes."""
    from matplotlib.figure import Figure

    rows = plans.rows
    at = list(range(len(rows)))
    colours = [PLAN_COLOURS.get(row.plan, "tab:purple") for row in rows]
    figure = Figure(figsize=(12, 5.8))
    chance_ax, result_ax = figure.subplots(1, 2)
    chances = [100 * row.p_goal for row in rows]
    chance_ax.bar(at, chances, width=0.6, color=colours)
    for i, c in zip(at, chances, strict=True):
        # Inside the bar's top, clear of the ceiling's line; above a short bar.
        inside = c >= 12
        chance_ax.annotate(
            f"{c:.2f}%",
            (i, c),
            xytext=(0, -5 if inside else 3),
            textcoords="offset points",
            ha="center",
            va="top" if inside else "bottom",
            color="white" if inside else "black",
            fontweight="bold" if inside else "normal",
            fontsize=9,
        )
    chance_ax.axhline(
        100 * plans.ceiling,
        color="black",
        linestyle="--",
        linewidth=1.2,
        label=f"ceiling no strategy can pass: {percent(plans.ceiling)}",
    )
    chance_ax.set_ylim(0, 100)
    chance_ax.set_title("Chance of the goal")
    chance_ax.set_ylabel("chance of the goal (%)")
    chance_ax.grid(alpha=0.3, axis="y")
    legend_below(chance_ax)

    results = [row.expected_result for row in rows]
    result_ax.bar(at, results, width=0.6, color=colours)
    low = min(0.0, *results)
    high = max(0.0, *results)
    span = (high - low) or 1.0
    for i, row in zip(at, rows, strict=True):
        below = row.expected_result < 0
        result_ax.annotate(
            f"{row.expected_result:+.2f}\nstaked {row.expected_staked:.2f}",
            (i, row.expected_result),
            xytext=(0, -4 if below else 4),
            textcoords="offset points",
            ha="center",
            va="top" if below else "bottom",
            fontsize=9,
        )
    result_ax.axhline(0, color="black", linewidth=1)
    result_ax.set_ylim(low - 0.25 * span, high + 0.05 * span)
    edge = "2/111" if options.la_partage else "1/37"
    result_ax.set_title(f"Expected result: the house keeps {edge} of every stake")
    result_ax.set_ylabel("expected result (final balance - start)")
    result_ax.grid(alpha=0.3, axis="y")
    for ax in (chance_ax, result_ax):
        ax.set_xticks(at, [PLAN_NAMES.get(row.plan, row.plan) for row in rows])
        ax.set_xlim(-0.6, len(at) - 0.4)
    figure.suptitle(title_of(options))
    return figure


def exposure_chart(options: Options, ladder: Ladder) -> Figure:
    """The ladder of stakes: the chance that a session lays each doubling of the
    base stake, with the balance a run of misses to it needs, and where the
    loss limit and the table limit cut it."""
    from matplotlib.figure import Figure

    rungs = ladder.exposure.rungs
    needs, needed = [], 0.0
    for rung in rungs:
        needed = round(needed + rung.stake, 2)
        needs.append(needed)
    at = list(range(len(rungs)))
    chances = [100 * rung.p_reach for rung in rungs]
    figure = Figure(figsize=(10, 6))
    ax = figure.subplots()
    ax.bar(at, chances, width=0.65, color="tab:orange")
    for i, rung in zip(at, rungs, strict=True):
        ax.annotate(
            chance(rung.p_reach),
            (i, 100 * rung.p_reach),
            xytext=(0, 3),
            textcoords="offset points",
            ha="center",
            fontsize=9,
        )
    loss = float(options.loss)
    beyond = next((i for i, need in enumerate(needs) if need > loss), None)
    if beyond is not None:
        ax.axvline(
            beyond - 0.5,
            color="tab:red",
            linestyle="--",
            linewidth=1.3,
            label=f"to the right: a run of misses to the stake needs more than the loss "
            f"limit {loss:.2f}",
        )
    if options.max_half_bet is not None:
        over = next(
            (i for i, rung in enumerate(rungs) if rung.half_bet > options.max_half_bet), None
        )
        if over is not None:
            ax.axvline(
                over - 0.5,
                color="tab:purple",
                linestyle=":",
                linewidth=1.6,
                label=f"to the right: a half bet above the table limit {options.max_half_bet}",
            )
    ax.set_xticks(
        at, [f"{rung.stake:g}\nneeds {need:g}" for rung, need in zip(rungs, needs, strict=True)]
    )
    ax.set_xlim(-0.6, len(at) - 0.4)
    ax.set_ylim(0, 108)
    ax.set_yticks(range(0, 101, 20))
    ax.set_xlabel(
        "stake (the base stake doubled after each miss) and the balance a run of misses to it uses"
    )
    ax.set_ylabel("chance that a session lays this stake or more (%)")
    table = (
        "no table limit given"
        if options.max_half_bet is None
        else f"the table limit ends {chance(ladder.exposure.p_table_limit)} of sessions"
    )
    ax.set_title(f"{title_of(options)}\nHow large the stakes grow ({table})")
    ax.grid(alpha=0.3, axis="y")
    if ax.get_legend_handles_labels()[0]:
        legend_below(ax)
    return figure


def replay_chart(options: Options, replay: Replay) -> Figure:
    """A played session spin by spin: its balance with the start, the goal and
    the loss floor, and below it the chance of the goal from each point."""
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D
    from matplotlib.ticker import MaxNLocator

    rows = replay.rows
    spins = [row.spin for row in rows]
    balances = [row.balance for row in rows]
    chances = [100 * row.p_goal for row in rows]
    start = float(options.balance)
    target = start + float(options.goal)
    floor = start - float(options.loss)
    marker = "o" if len(rows) <= 80 else None
    figure = Figure(figsize=(11, 8))
    balance_ax, chance_ax = figure.subplots(
        2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 2]}
    )
    balance_ax.plot(spins, balances, color="tab:blue", marker=marker, markersize=3, label="balance")
    low, high = min(*balances, start, target), max(*balances, start, target)
    handles = []
    for y, colour, label in (
        (target, "tab:green", f"goal {target:.2f} (start + goal)"),
        (start, "black", f"start {start:.2f}"),
        (floor, "tab:red", f"loss floor {floor:.2f} (start - loss limit)"),
    ):
        # A floor far below the path would squash it: it is named instead.
        if y == floor and (high - floor) > 2 * (high - low):
            handles.append(
                Line2D([], [], color=colour, linestyle="--", label=f"{label}: below this view")
            )
            continue
        balance_ax.axhline(y, color=colour, linestyle="--", linewidth=1.2, label=label)
        low, high = min(low, y), max(high, y)
    pad = 0.06 * (high - low) if high > low else 1.0
    balance_ax.set_ylim(low - pad, high + pad)
    balance_ax.set_ylabel("balance")
    balance_ax.grid(alpha=0.3)
    shown, _ = balance_ax.get_legend_handles_labels()
    balance_ax.legend(
        handles=shown + handles, loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8
    )

    chance_ax.plot(
        spins, chances, color="tab:purple", marker=marker, markersize=3,
        label="chance of the goal from here",
    )  # fmt: skip
    chance_ax.axhline(
        chances[0],
        color="tab:grey",
        linestyle=":",
        linewidth=1.3,
        label=f"at the start: {percent(rows[0].p_goal)}",
    )
    between = rows[1:-1]
    if between:
        lowest = min(between, key=lambda r: r.p_goal)
        highest = max(between, key=lambda r: r.p_goal)
        for row, colour, word in ((lowest, "tab:red", "lowest"), (highest, "tab:green", "highest")):
            chance_ax.plot(
                [row.spin], [100 * row.p_goal], "o", color=colour, markersize=8,
                markerfacecolor="none", markeredgewidth=2,
                label=f"{word} along the way: {percent(row.p_goal)} after spin {row.spin}",
            )  # fmt: skip
    chance_ax.set_ylim(0, 100)
    chance_ax.set_ylabel("chance of the goal\nfrom here (%)")
    chance_ax.set_xlabel("spin (0: the start)")
    chance_ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    chance_ax.grid(alpha=0.3)
    chance_ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)
    played = len(rows) - 1
    end = (
        f"stopped by {replay.ended_by}"
        if replay.ended_by is not None
        else "not ended: the rules play on"
    )
    balance_ax.set_title(
        f"{title_of(options)}\nThe session in {replay.played.path.name}, replayed: {played} "
        f"spin{'s' if played != 1 else ''}, {end}"
    )
    return figure
