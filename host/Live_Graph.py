"""Stand-in for the host's live statistics window: it keeps the points it is fed
and, when it runs, draws the session's balance curve to a PNG file with
matplotlib (the Agg backend: no display is needed). Given a source of the
chance of the goal from each point, it draws that too, in a panel of its own."""

import os
import re
import time
from datetime import datetime
from pathlib import Path

# Where charts go; SPINWRIGHT_OUTPUT_DIR moves them (as it does the host's records).
OUTPUT_DIR = Path(
    os.environ.get("SPINWRIGHT_OUTPUT_DIR", Path(__file__).resolve().parent.parent / "out" / "host")
)

windows = []  # every window made, latest last

# The host module the window asks for its table and session; None: the stand-in's Spinwright.
host = None

# A callable of the session's balances (the start first, one after each spin)
# giving the chance of the goal from each, or None where it has none; the demo
# sets one that replays the session by the rules. None: no chance panel.
chance_source = None

CURVE, START, GOAL, FLOOR, FINAL, STAKE, REFUND, CHANCE = (
    "#1f5fbf",
    "#707070",
    "#2e8b3a",
    "#c0392b",
    "#d35400",
    "#9db4d6",
    "#8e44ad",
    "#6c3483",
)
LABEL_BOX = {"boxstyle": "round,pad=0.2", "facecolor": "white", "edgecolor": "none", "alpha": 0.85}
# A limit line joins the balance axis only while the path keeps at least this
# share of its height; a farther one is named in the legend instead.
PATH_SHARE = 0.5


def _host():
    if host is not None:
        return host
    import Spinwright

    return Spinwright


class LiveGraph:
    def __init__(self, title, strategy, icon, initial_balance):
        self.title = title
        self.strategy = strategy
        self.icon = icon
        self.initial_balance = initial_balance
        self.points = []  # (spins, balance) of the latest update
        self.stakes = []  # the stake shown with each update, one per point
        self.updates = 0
        self.alive = 0
        self.chart_path = None
        self.draw_seconds = 0.0
        windows.append(self)

    def update_graph(self, strategy, spins, balances, stake):
        if len(spins) != len(balances):
            raise ValueError(f"{len(spins)} spin counts for {len(balances)} balances")
        self.points = list(zip(spins, balances, strict=True))
        self.stakes.append(stake)
        self.updates += 1

    def keep_alive(self):
        self.alive += 1

    def chart(self):
        """The figure that run() saves, with what the host knows of the session."""
        spinwright = _host()
        # A host without the stand-in's books gets a chart of the points alone.
        table = getattr(spinwright, "current_table", lambda: None)()
        session = getattr(spinwright, "last_session", None) or {}
        record = getattr(spinwright, "last_record", None)
        stakes = self.stakes[-len(self.points) :] if self.points else []
        result = record[7] if record else None
        max_loss = getattr(table, "max_loss", None)
        half_bet_limit = table.limits[6] if table is not None else None
        chances = None
        if chance_source is not None and self.points:
            chances = chance_source([balance for _, balance in self.points])
        return balance_figure(
            self.points,
            self.initial_balance,
            strategy=self.strategy,
            stakes=stakes,
            table=table.name if table is not None else None,
            casino=table.casino if table is not None else None,
            session=session.get("session"),
            result=result,
            goal=getattr(table, "goal", None),
            max_loss=max_loss,
            half_bet_limit=half_bet_limit,
            refused=refused_stake(
                self.points, stakes, result, self.initial_balance, max_loss, half_bet_limit
            ),
            refunds=la_partage_refunds(table),
            chances=chances,
        )

    def run(self):
        """The window's last step: the balance curve, saved as a PNG."""
        folder = OUTPUT_DIR / "charts"
        folder.mkdir(parents=True, exist_ok=True)
        session = getattr(_host(), "last_session", None) or {}
        if session.get("session") is not None:
            name = f"session-{session['session']:04d}-{self.strategy}-{session['table']}"
        else:
            name = f"{self.strategy}-{datetime.now().strftime('%Y%m%d-%H%M%S-%f')}"
        self.chart_path = folder / (re.sub(r"[^\w.-]+", "_", name) + ".png")
        started = time.perf_counter()
        from matplotlib.backends.backend_agg import FigureCanvasAgg

        figure = self.chart()
        FigureCanvasAgg(figure)
        figure.savefig(self.chart_path, dpi=100)
        self.draw_seconds = time.perf_counter() - started
        return self.chart_path


def money(amount):
    return f"{float(amount):.2f}"


def refused_stake(points, stakes, result, initial_balance, max_loss, half_bet_limit):
    """The next stake that a stop rule refused, as ("loss" or "table", stake), where
    the window can tell it: after a spin that lost the half bet the stake doubles.
    After a won half the next stake follows the mode and the session's high,
    which the window is not told: None, as for a session that no such rule ended."""
    if result not in ("Lost", "Table Limit", "Tied") or len(points) < 2 or len(stakes) < 2:
        return None
    (_, before), (_, after) = points[-2], points[-1]
    if not float(after) < float(before):  # a won half gains at least a third of the stake
        return None
    stake = round(2 * float(stakes[-2]), 2)
    if result == "Lost":
        # The label's test is the loss rule's own: the stake did not fit.
        floor = None if max_loss is None else float(initial_balance) - float(max_loss)
        return ("loss", stake) if floor is None or float(after) - stake < floor else None
    if half_bet_limit is not None and round(2 * stake / 3, 2) > float(half_bet_limit):
        return ("table", stake)
    return None


def la_partage_refunds(table):
    """The spins on which a zero gave half the half bet back."""
    if table is None or not getattr(table, "la_partage", False):
        return []
    return [i + 1 for i, spin in enumerate(table.spins) if spin["number"] == 0]


def balance_view(path, lines):
    """The balance axis's range and the limit lines left out of it: the path
    fills the axis, and a line joins it while the path keeps PATH_SHARE of it."""
    low, high = min(path), max(path)
    span = high - low
    beyond = []
    for line in sorted(lines, key=lambda line: abs(line[1] - (low + high) / 2)):
        y = line[1]
        wider = max(high, y) - min(low, y)
        if span == 0 or span >= PATH_SHARE * wider:
            low, high = min(low, y), max(high, y)
        else:
            beyond.append(line)
    pad = 0.06 * (high - low) if high > low else 1.0
    return (low - pad, high + pad), beyond


def balance_figure(
    points,
    initial_balance,
    *,
    strategy,
    stakes=(),
    table=None,
    casino=None,
    session=None,
    result=None,
    goal=None,
    max_loss=None,
    half_bet_limit=None,
    refused=None,
    refunds=(),
    chances=None,
):
    """The balance over the spins, with the start, the goal and the loss floor as
    lines (a far one named in the legend instead) and the final balance
    marked; the stakes in a strip below, with the largest stake whose half bet
    the table takes. `refused`: the stake a stop rule turned down, drawn where
    it would have gone; `refunds`: the spins a la partage zero refunded;
    `chances`: the chance of the goal from each point, drawn in a panel between."""
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D
    from matplotlib.ticker import MaxNLocator

    points = points or [(0, initial_balance)]
    xs = [x for x, _ in points]
    ys = [float(y) for _, y in points]
    start = float(initial_balance)
    last_x, final = xs[-1], ys[-1]
    next_x = last_x + 0.5  # where the next stake's bar stands

    if chances is None:
        figure = Figure(figsize=(10, 6), layout="constrained")
        balance_axes, stake_axes = figure.subplots(
            2, 1, sharex=True, gridspec_kw={"height_ratios": [4, 1]}
        )
        chance_axes = None
    else:
        figure = Figure(figsize=(10, 8), layout="constrained")
        balance_axes, chance_axes, stake_axes = figure.subplots(
            3, 1, sharex=True, gridspec_kw={"height_ratios": [4, 2, 1]}
        )

    where = f"{strategy} on {table}" if table else strategy
    figure.suptitle(where, fontsize=15, fontweight="bold")
    details = [
        casino,
        f"session {session}" if session is not None else None,
        f"{max(xs)} spins settled",
        f"result: {result}" if result else None,
    ]
    balance_axes.set_title(" · ".join(d for d in details if d), fontsize=10, color="#404040")

    lines = [("start", start, START, f"start {money(start)}")]
    if goal is not None:
        lines.append(
            (
                "goal",
                start + float(goal),
                GOAL,
                f"goal {money(start + float(goal))} (+{money(goal)})",
            )
        )
    if max_loss is not None:
        floor = start - float(max_loss)
        lines.append(("floor", floor, FLOOR, f"loss floor {money(floor)} (−{money(max_loss)})"))
    # A refused stake that the floor stopped: the balance it would have left is
    # part of what the panel shows.
    would_leave = final - refused[1] if refused and refused[0] == "loss" else None
    path = ys + ([would_leave] if would_leave is not None else [])
    (low, high), beyond = balance_view(path, [line[:2] for line in lines])
    far = []  # the legend's entries of the lines beyond the view
    for name, y, colour, label in lines:
        if (name, y) in beyond:
            where = "above" if y > high else "below"
            far.append(
                Line2D(
                    [],
                    [],
                    color=colour,
                    linestyle="--",
                    linewidth=1.2,
                    label=f"{label}:\n{where} this view",
                )
            )
        else:
            balance_axes.axhline(y, color=colour, linestyle="--", linewidth=1.2, label=label)
    balance_axes.set_ylim(low, high)
    balance_axes.plot(
        xs,
        ys,
        color=CURVE,
        linewidth=1.8,
        marker="o",
        markersize=3 if len(xs) <= 80 else 0,
        label="balance",
    )
    marked = [x for x in refunds if x in xs]
    if marked:
        balance_axes.plot(
            marked,
            [ys[xs.index(x)] for x in marked],
            "D",
            color=REFUND,
            markersize=8,
            zorder=6,
            label="zero: la partage gave\nhalf the half bet back",
        )
    balance_axes.plot(
        [last_x], [final], "o", color=FINAL, markersize=9, zorder=5, label=f"final {money(final)}"
    )
    above = final < (low + high) / 2  # the label goes where there is room
    balance_axes.annotate(
        f"final {money(final)}" + (", the goal" if result == "Won" else ""),
        (last_x, final),
        xytext=(-12, 10 if above else -16),
        textcoords="offset points",
        ha="right",
        color=FINAL,
        fontweight="bold",
    )
    if would_leave is not None:
        balance_axes.annotate(
            "",
            (next_x, would_leave),
            xytext=(next_x, final),
            arrowprops={"arrowstyle": "-|>", "color": FLOOR, "linestyle": ":", "linewidth": 1.6},
        )
        balance_axes.annotate(
            f"next stake {money(refused[1])} not laid: it would have left "
            f"{money(would_leave)}, below the loss floor",
            (next_x, would_leave),
            xytext=(-10, 0),
            textcoords="offset points",
            ha="right",
            va="center",
            fontsize=9,
            color=FLOOR,
            fontweight="bold",
            bbox=LABEL_BOX,
        )
    balance_axes.set_ylabel("balance")
    balance_axes.grid(True, color="#e6e6e6")
    # Beside the panel, where it hides none of the path.
    handles, _ = balance_axes.get_legend_handles_labels()
    balance_axes.legend(
        handles=handles + far, loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=9
    )

    if chance_axes is not None:
        chance_panel(chance_axes, xs, chances)

    if stakes:
        # A stake is laid at a point and settled by the next spin: its bar stands between.
        stake_axes.bar(
            [x + 0.5 for x in xs[: len(stakes)]], [float(s) for s in stakes], width=0.7, color=STAKE
        )
    if refused:
        why = (
            f"its half bet {money(round(2 * refused[1] / 3, 2))} is above {money(half_bet_limit)}"
            if refused[0] == "table"
            else "it would have gone below the loss floor"
        )
        stake_axes.bar(
            [next_x],
            [refused[1]],
            width=0.7,
            color="none",
            edgecolor=FLOOR,
            hatch="///",
            linewidth=1.2,
            label=f"next stake, not laid: {money(refused[1])} ({why})",
        )
    highest = max([float(s) for s in stakes] + ([refused[1]] if refused else []), default=0.0)
    stake_axes.set_ylim(0, 1.7 * highest if highest else 1)  # room for the legend above the bars
    if half_bet_limit is not None:
        # The half bet is two thirds of the stake.
        largest = 1.5 * float(half_bet_limit)
        note = f"largest stake the table takes: {money(largest)} (half bet {money(half_bet_limit)})"
        if largest <= 4 * highest:
            stake_axes.axhline(largest, color=FLOOR, linestyle="--", linewidth=1.2, label=note)
            stake_axes.set_ylim(0, 1.7 * max(largest, highest))
        else:  # a line that far up would flatten the bars: named, as the balance's far lines are
            stake_axes.add_line(
                Line2D(
                    [],
                    [],
                    color=FLOOR,
                    linestyle="--",
                    linewidth=1.2,
                    label=f"{note}: above this view",
                )
            )
    if stake_axes.get_legend_handles_labels()[0]:
        stake_axes.legend(loc="upper left", fontsize=8, framealpha=0.9)
    stake_axes.set_ylabel("stake")
    stake_axes.grid(True, axis="y", color="#e6e6e6")
    stake_axes.set_xlabel("spin")
    stake_axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    stake_axes.set_xlim(min(xs) - 0.5, max(max(xs), 1) + (1.0 if refused else 0.5))
    return figure


def chance_panel(axes, xs, chances):
    """The chance of the goal from each point, on the whole scale of chances,
    with the start's and the lowest and highest between the first spin and the
    last named."""
    shown = [100 * float(c) for c in chances]
    axes.plot(
        xs[: len(shown)],
        shown,
        color=CHANCE,
        linewidth=1.6,
        marker="o",
        markersize=3 if len(xs) <= 80 else 0,
        label="chance of the goal from here",
    )
    axes.axhline(
        shown[0], color=START, linestyle=":", linewidth=1.2, label=f"at the start: {shown[0]:.2f}%"
    )
    between = list(zip(xs[1:-1], shown[1:-1]))
    if between:
        for (x, y), colour, word in (
            (min(between, key=lambda point: point[1]), FLOOR, "lowest"),
            (max(between, key=lambda point: point[1]), GOAL, "highest"),
        ):
            axes.plot(
                [x],
                [y],
                "o",
                markersize=8,
                markerfacecolor="none",
                markeredgecolor=colour,
                markeredgewidth=2,
                label=f"{word} along the way: {y:.2f}% after spin {x}",
            )
    axes.set_ylim(0, 100)
    axes.set_ylabel("chance of the\ngoal from here (%)")
    axes.grid(True, color="#e6e6e6")
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=9)
