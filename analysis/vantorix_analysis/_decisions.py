"""The command line's answers to a player's two decisions: the frontier of goals
and loss limits (--goals, --losses), and many sessions in a row (--sessions,
--bankroll); printed, as JSON, and drawn."""

import argparse
import math
from dataclasses import dataclass
from decimal import Decimal, InvalidOperation
from pathlib import Path

from vantorix_analysis import _exact

# Tails of a series' distribution below this, on each side, are left out of
# the JSON: the transforms' rounding is larger.
JSON_TAIL = 1e-15
# A printed frontier splits its goals into blocks that keep lines this short.
TABLE_WIDTH = 100


class TooMany(Exception):
    def __init__(self, count):
        self.count = count


def grid(text):
    """Amounts from FIRST:LAST:STEP (LAST included when a step lands on it) or
    a comma list; ints where the text is one."""

    def number(part):
        value = Decimal(part.strip())
        if not value.is_finite():
            raise ValueError(part)
        return value

    def plain(value):
        return int(value) if value == value.to_integral_value() else float(value)

    try:
        if ":" in text:
            parts = text.split(":")
            if len(parts) != 3:
                raise ValueError(text)
            first, last, step = (number(p) for p in parts)
            if step <= 0:
                raise ValueError(text)
            count = int((last - first) / step) + 1 if last >= first else 0
            if count > _exact.MOST_FRONTIER_CELLS:
                raise TooMany(count)
            return [plain(first + k * step) for k in range(count)]
        return [plain(number(part)) for part in text.split(",") if part.strip()]
    except TooMany as many:
        raise argparse.ArgumentTypeError(
            f"the range {text!r} holds {many.count:,} amounts, more than the "
            f"{_exact.MOST_FRONTIER_CELLS:,} a frontier computes at once: pass a larger step or "
            "a shorter range"
        ) from None
    except (ValueError, InvalidOperation, ArithmeticError):
        raise argparse.ArgumentTypeError(
            f"invalid grid {text!r}: FIRST:LAST:STEP with a positive step, or a comma list"
        ) from None


def count(text):
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid count {text!r}: a whole number") from None


def add_arguments(parser):
    parser.add_argument(
        "--goals",
        type=grid,
        default=None,
        help="the frontier's goals: FIRST:LAST:STEP (25:500:25) or a comma list",
    )
    parser.add_argument(
        "--losses",
        type=grid,
        default=None,
        help="the frontier's loss limits: FIRST:LAST:STEP (100:900:100) or a comma list",
    )
    parser.add_argument(
        "--sessions", type=count, default=None, help="sessions played one after another"
    )
    parser.add_argument(
        "--bankroll",
        type=float,
        default=None,
        help="with --sessions: play a session only while the bankroll covers the loss limit",
    )


def checked(parser, args):
    """The arguments, once those that need another are known to have it."""
    if args.bankroll is not None and args.sessions is None:
        parser.error("--bankroll needs --sessions: the number of sessions to play")
    return args


@dataclass
class Decisions:
    goals: list | None = None
    losses: list | None = None
    frontier: list | None = None  # FrontierRow, loss limit by loss limit
    series: object = None  # SeriesResult


def compute(args, variant, progress):
    """The figures the arguments ask for; `progress(what)` makes a callback."""
    out = Decisions()
    if args.goals is not None or args.losses is not None:
        out.goals = args.goals if args.goals is not None else [args.goal]
        out.losses = args.losses if args.losses is not None else [args.loss]
        told = progress("frontier")
        try:
            out.frontier = _exact.frontier(
                args.base_unit,
                args.balance,
                out.goals,
                out.losses,
                state_cap=args.state_cap,
                progress=told,
                **variant,
            )
        finally:
            told.close()
    if args.sessions is not None:
        from vantorix_analysis._series import series  # numpy, only when asked for

        bankroll = args.bankroll
        if bankroll is not None and bankroll.is_integer():
            bankroll = int(bankroll)
        told = progress("series")
        try:
            out.series = series(
                args.base_unit,
                args.balance,
                args.goal,
                args.loss,
                args.sessions,
                bankroll=bankroll,
                state_cap=args.state_cap,
                progress=told,
                **variant,
            )
        finally:
            told.close()
    return out


def percent(p):
    return f"{100 * p:.2f}%"


def chosen(args, row):
    return row.goal == args.goal and row.max_loss == args.loss


def print_frontier(args, decisions):
    goals, losses, rows = decisions.goals, decisions.losses, decisions.frontier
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
                mark = "*" if chosen(args, row) else " "
                cells.append(f"{100 * row.p_goal:5.1f}% {row.expected_result:+7.1f}{mark}")
            print(f"  {f'-{loss}':>{label}}" + "".join(f"{c:>{cell}}" for c in cells))
    best = max(rows, key=lambda r: r.p_goal / r.ceiling if r.ceiling else 0)
    print(
        f"  Closest to its ceiling: goal +{best.goal}, loss limit -{best.max_loss}, "
        f"{percent(best.p_goal)} of {percent(best.ceiling)}"
    )


def series_rows(args, s):
    rows = [
        ("Chance of being ahead", percent(s.p_ahead)),
        ("Chance of being behind", percent(s.p_behind)),
        ("Chance of ending even", percent(s.p_even)),
        ("Expected total", f"{s.expected_total:+.2f}"),
        ("Total 5% / 50% / 95% of the time", f"{s.q05:+.2f} / {s.q50:+.2f} / {s.q95:+.2f}"),
        (f"Chance of losing more than {args.loss} in all", percent(s.p_beyond_loss_limit)),
    ]
    if s.bankroll is not None:
        rows += [
            ("Chance the bankroll ran short before the last", percent(s.p_ruined)),
            ("Sessions played on average", f"{s.expected_sessions:.2f} of {s.sessions}"),
        ]
    return rows


def print_series(args, s):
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
    rows = series_rows(args, s)
    width = max(len(name) for name, _ in rows)
    for name, value in rows:
        print(f"  {name:<{width}}  {value}")


def print_figures(args, decisions):
    if decisions.frontier is not None:
        print_frontier(args, decisions)
    if decisions.series is not None:
        print_series(args, decisions.series)


def series_json(s):
    p = s.probabilities
    cumulative = p.cumsum()
    low = int((cumulative <= JSON_TAIL).sum())
    high = len(p) - int((cumulative >= 1 - JSON_TAIL).sum()) + 1
    low, high = min(low, len(p) - 1), max(min(high, len(p)), low + 1)
    out = {
        name: getattr(s, name)
        for name in (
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
    }
    out["distribution"] = {
        "first_total": float(s.totals[low]),
        "step": s.step,
        "probabilities": [float(x) for x in p[low:high]],
        "left_out": float(p[:low].sum() + p[high:].sum()),
    }
    if s.ruin_by_session is not None:
        out["ruin_by_session"] = [float(x) for x in s.ruin_by_session]
    return out


def as_json(decisions):
    out = {}
    if decisions.frontier is not None:
        out["frontier"] = {
            "goals": decisions.goals,
            "losses": decisions.losses,
            "rows": [
                dict(zip(_exact.FrontierRow.__match_args__, row)) for row in decisions.frontier
            ],
        }
    if decisions.series is not None:
        out["series"] = series_json(decisions.series)
    return out


def beside(path, what):
    path = Path(path)
    return path.with_name(f"{path.stem}_{what}{path.suffix or '.png'}")


def plot(path, args, decisions, variant_words):
    """Draws the frontier and the series beside `path`; the files written."""
    written = []
    if decisions.frontier is None and decisions.series is None:
        return written
    title = (
        f"Vantorix: base unit {args.base_unit}, balance {args.balance}, goal +{args.goal}, "
        f"loss limit -{args.loss}"
    )
    # A long variant goes on a line of its own, so that the title fits the chart.
    variant = f"({', '.join(variant_words)})"
    title += f"\n{variant}" if len(title) + len(variant) > 80 else f" {variant}"
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    if decisions.frontier is not None:
        written.append(plot_frontier(plt, beside(path, "frontier"), args, decisions, title))
    if decisions.series is not None:
        written.append(plot_series(plt, beside(path, "series"), args, decisions.series, title))
    return written


def plot_frontier(plt, path, args, decisions, title):
    goals = [float(g) for g in decisions.goals]
    losses = [float(m) for m in decisions.losses]
    at = [r for r in decisions.frontier if chosen(args, r)]
    shown = f" ({percent(at[0].p_goal)}, ceiling {percent(at[0].ceiling)})" if at else ""
    setting = f"the setting: goal +{args.goal}, loss limit -{args.loss}{shown}"
    if len(goals) > 1 and len(losses) > 1:
        figure = heatmap(plt, goals, losses, args, decisions, setting)
    else:
        figure = chances_along(plt, goals, losses, args, decisions, setting)
    figure.axes[0].set_title(f"{title}\n{figure.axes[0].get_title()}")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
    return path


def heatmap(plt, goals, losses, args, decisions, setting):
    import numpy as np

    shape = (len(losses), len(goals))
    chance = np.array([100 * r.p_goal for r in decisions.frontier]).reshape(shape)
    result = np.array([r.expected_result for r in decisions.frontier]).reshape(shape)
    figure, ax = plt.subplots(figsize=(9, 6.5))
    mesh = ax.pcolormesh(goals, losses, chance, shading="nearest", cmap="viridis")
    figure.colorbar(mesh, ax=ax, label="chance of the goal (%)")
    lines = ax.contour(
        goals, losses, result, levels=8, colors="white", linewidths=1, linestyles="solid"
    )
    ax.clabel(lines, fmt=lambda v: f"{v:+.0f}", fontsize=9)
    mark_setting(ax, float(args.goal), float(args.loss), setting)
    ax.set_xlabel("goal (profit that ends the session)")
    ax.set_ylabel("loss limit")
    ax.set_title("chance of the goal by goal and loss limit; white lines: expected result")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.1), frameon=False)
    return figure


def mark_setting(ax, x, y, setting):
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


def chances_along(plt, goals, losses, args, decisions, setting):
    """A grid of one row or one column: the chance and the ceiling along it."""
    by_goal = len(goals) > 1 or len(losses) == 1
    along = goals if by_goal else losses
    rows = decisions.frontier
    figure, ax = plt.subplots(figsize=(9, 5.5))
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
    at = [r for r in rows if chosen(args, r)]
    if at:
        mark_setting(ax, float(args.goal if by_goal else args.loss), 100 * at[0].p_goal, setting)
    fixed = f"loss limit -{decisions.losses[0]}" if by_goal else f"goal +{decisions.goals[0]}"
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


def binned(s, most=240, tail=1e-5):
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


def plot_series(plt, path, args, s, title):
    from matplotlib.ticker import MaxNLocator

    panels = 2 if s.ruin_by_session is not None else 1
    figure, axes = plt.subplots(1, panels, figsize=(7 * panels, 5.2), squeeze=False)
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
    for q, name, dashes in ((s.q05, "5%", (1, 2)), (s.q50, "50%", (4, 2)), (s.q95, "95%", (1, 2))):
        totals_ax.axvline(
            q, color="tab:purple", dashes=dashes, linewidth=1.3, label=f"{name} quantile {q:+.0f}"
        )
    totals_ax.set_title(
        f"Total after {s.sessions} sessions: ahead {percent(s.p_ahead)}, "
        f"behind {percent(s.p_behind)}"
    )
    totals_ax.set_xlabel("total result")
    totals_ax.set_ylabel(f"chance (%) per {width:g} of total")
    totals_ax.grid(alpha=0.3)
    if s.ruin_by_session is not None and s.ruin_by_session[-1] > 0.01:
        # The sessions stopped for want of bankroll end with it below the loss limit.
        short = -(s.bankroll - args.loss)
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
    if s.ruin_by_session is not None:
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
            f"Chance that the bankroll of {s.bankroll} no longer covers the loss limit {args.loss}"
        )
        ruin_ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        ruin_ax.set_xlabel("sessions played")
        ruin_ax.set_ylabel("chance of ruin by then (%)")
        ruin_ax.grid(alpha=0.3)
        ruin_ax.legend(loc="upper left", fontsize=8)
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
    return path
