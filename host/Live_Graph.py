"""Stand-in for the host's live statistics window: it keeps the points it is fed
and, when it runs, draws the session's balance curve to a PNG file with
matplotlib (the Agg backend: no display is needed)."""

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

CURVE, START, GOAL, FLOOR, FINAL, STAKE = (
    "#1f5fbf",
    "#707070",
    "#2e8b3a",
    "#c0392b",
    "#d35400",
    "#9db4d6",
)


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
        return balance_figure(
            self.points,
            self.initial_balance,
            strategy=self.strategy,
            stakes=self.stakes[-len(self.points) :] if self.points else [],
            table=table.name if table is not None else None,
            casino=table.casino if table is not None else None,
            session=session.get("session"),
            result=record[7] if record else None,
            goal=getattr(table, "goal", None),
            max_loss=getattr(table, "max_loss", None),
            half_bet_limit=table.limits[6] if table is not None else None,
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
):
    """The balance over the spins, with the start, the goal and the loss floor as
    lines and the final balance marked; the stakes in a strip below, with the
    largest stake whose half bet the table takes."""
    from matplotlib.figure import Figure
    from matplotlib.ticker import MaxNLocator

    points = points or [(0, initial_balance)]
    xs = [x for x, _ in points]
    ys = [float(y) for _, y in points]
    start = float(initial_balance)

    figure = Figure(figsize=(10, 6), layout="constrained")
    balance_axes, stake_axes = figure.subplots(
        2, 1, sharex=True, gridspec_kw={"height_ratios": [4, 1]}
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

    balance_axes.axhline(
        start, color=START, linestyle="--", linewidth=1.2, label=f"start {money(start)}"
    )
    if goal is not None:
        balance_axes.axhline(
            start + float(goal),
            color=GOAL,
            linestyle="--",
            linewidth=1.2,
            label=f"goal {money(start + float(goal))} (+{money(goal)})",
        )
    if max_loss is not None:
        balance_axes.axhline(
            start - float(max_loss),
            color=FLOOR,
            linestyle="--",
            linewidth=1.2,
            label=f"loss floor {money(start - float(max_loss))} (−{money(max_loss)})",
        )
    balance_axes.plot(
        xs,
        ys,
        color=CURVE,
        linewidth=1.8,
        marker="o",
        markersize=3 if len(xs) <= 80 else 0,
        label="balance",
    )
    balance_axes.plot(
        [xs[-1]], [ys[-1]], "o", color=FINAL, markersize=9, zorder=5, label=f"final {money(ys[-1])}"
    )
    low, high = balance_axes.get_ylim()
    above = ys[-1] < (low + high) / 2  # the label goes where there is room
    balance_axes.annotate(
        f"final {money(ys[-1])}",
        (xs[-1], ys[-1]),
        xytext=(-12, 10 if above else -16),
        textcoords="offset points",
        ha="right",
        color=FINAL,
        fontweight="bold",
    )
    balance_axes.set_ylabel("balance")
    balance_axes.grid(True, color="#e6e6e6")
    balance_axes.legend(loc="best", fontsize=9, framealpha=0.9)

    if stakes:
        # A stake is laid at a point and settled by the next spin: its bar stands between.
        stake_axes.bar(
            [x + 0.5 for x in xs[: len(stakes)]], [float(s) for s in stakes], width=0.7, color=STAKE
        )
    if half_bet_limit is not None:
        # The half bet is two thirds of the stake.
        largest = 1.5 * float(half_bet_limit)
        note = f"largest stake the table takes: {money(largest)} (half bet {money(half_bet_limit)})"
        highest = max([float(s) for s in stakes], default=0.0)
        if largest <= 4 * highest:
            stake_axes.axhline(largest, color=FLOOR, linestyle="--", linewidth=1.2, label=note)
            stake_axes.set_ylim(0, 1.6 * largest)  # room for the legend above the line
            stake_axes.legend(loc="upper left", fontsize=8, framealpha=0.9)
        else:  # a line that far up would flatten the bars
            stake_axes.text(
                0.01,
                0.92,
                note,
                transform=stake_axes.transAxes,
                fontsize=8,
                va="top",
                color="#404040",
            )
    stake_axes.set_ylabel("stake")
    stake_axes.grid(True, axis="y", color="#e6e6e6")
    stake_axes.set_xlabel("spin")
    stake_axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    stake_axes.set_xlim(min(xs) - 0.5, max(max(xs), 1) + 0.5)
    return figure
