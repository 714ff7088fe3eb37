"""The command line's charts: the chance by unit and the final balance beside
--plot's file, the frontier and the series beside it; a chart that cannot be
written is one refusal, whichever it is."""

from __future__ import annotations

import importlib.metadata
import math
import re
from pathlib import Path
from typing import TYPE_CHECKING, Any

from vantorix_analysis import _exact
from vantorix_analysis._errors import CommandError
from vantorix_analysis._figures import Figures, Frontier, Main
from vantorix_analysis._options import Options

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

    from vantorix_analysis._series import SeriesResult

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
        (row for row in (figures.ranking.rows if figures.ranking else []) if row[1] is not None),
        key=lambda row: row[0],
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


def main_chart(options: Options, main: Main, solved: list[tuple[Any, Any, Any]]) -> Figure:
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
    solved: list[tuple[Any, Any, Any]],
) -> None:
    """Each unit a point of its own, the range of the host's figure through it,
    on the whole scale of chances: the units differ by less than that range."""
    at = list(range(len(solved)))
    chances = [100 * p for _, p, _ in solved]
    ranges = [_exact.host_estimate_range(p) for _, p, _ in solved]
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
        label=f"best: base unit {solved[best][0]}, {chances[best]:.2f}%",
    )
    for i, chance in zip(at, chances, strict=True):
        ax.annotate(
            f"{chance:.2f}%",
            (i, chance),
            xytext=(9, 0),
            textcoords="offset points",
            va="center",
            fontsize=7,
        )
    units = [unit for unit, _, _ in solved]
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


def binned(
    s: SeriesResult, most: int = 240, tail: float = 1e-5
) -> tuple[list[float], list[float], float]:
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


def series_chart(options: Options, s: SeriesResult) -> Figure:
    from matplotlib.ticker import MaxNLocator

    panels = 2 if s.ruin_by_session is not None else 1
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
    if s.ruin_by_session is not None and s.bankroll is not None and s.ruin_by_session[-1] > 0.01:
        # The sessions stopped for want of bankroll end with it below the loss limit.
        short = -(s.bankroll - options.loss)
        totals_ax.annotate(
            f"bankroll run short: {percent(s.ruin_by_session[-1])}",
            (short, 0.9),
            xycoords=("data", "axes fraction"),
            xytext=(6, 0),
            textcoords="offset points",
            fontsize=8,
            color="tab:red",
        )
    totals_ax.legend(loc="upper right", fontsize=8)
    if s.ruin_by_session is not None and s.p_ruined is not None:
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
        ruin_ax.set_title(
            f"Chance that the bankroll of {s.bankroll} no longer covers the loss limit "
            f"{options.loss}"
        )
        ruin_ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        ruin_ax.set_xlabel("sessions played")
        ruin_ax.set_ylabel("chance of ruin by then (%)")
        ruin_ax.grid(alpha=0.3)
        ruin_ax.legend(loc="upper left", fontsize=8)
    figure.suptitle(title_of(options))
    return figure
