"""The two decisions beside the naive way, in one run: a frontier of 20 goals by
20 loss limits beside 400 separate exact() calls, series() beside convolving
the sessions one at a time, with and without a bankroll, and series() on the
player's bankroll at 1,000 and 10,000 sessions beside the block-by-block way it
replaced (about two minutes for the 10,000).

    .venv/bin/python bench/bench_decisions.py [--repeat N]
"""

import argparse
import math
import sys

import block_by_block
import numpy as np
from timing import best_of

import vantorix_analysis as va
from vantorix_analysis import _series

SETTING = (1, 1000)
GOALS = list(range(25, 501, 25))
LOSSES = list(range(45, 901, 45))
FRONTIER_TARGET, FRONTIER_RATIO = 2.0, 5.0
SERIES = (1, 1000, 100, 900)
SERIES_TARGET = 1.0
# The naive series is quadratic in the sessions (about a minute for 1000 here):
# it is timed beside series() at this many.
NAIVE_SESSIONS = 200
BANKROLL = 20000
# The player's own money: the bankroll of the setting's start.
PLAYERS_BANKROLL = 1000
PLAYERS_SESSIONS = (1000, 10_000)
FIGURES = ("p_goal", "p_loss_limit", "p_table_limit", "expected_spins", "expected_staked")


def unlimited(bankroll):
    """None, the rows without a bankroll, as series() takes unlimited money: its own
    default is the player's money, the initial balance."""
    return math.inf if bankroll is None else bankroll


def one_by_one(sessions, bankroll=None):
    """The total convolved session by session, each by its own transforms; with a
    bankroll, what falls below the loss limit is set aside after each session."""
    result = va.exact(*SERIES)
    results, chances = _series.session_lattice(result, SERIES[1])
    step = 100
    lowest = int(results[0]) // step
    one = np.zeros((int(results[-1]) - int(results[0])) // step + 1)
    np.add.at(one, results // step - lowest, chances)
    loss = SERIES[3] * 100 // step
    if bankroll is None:
        alive, base = np.array([1.0]), 0
    else:
        alive, base = np.array([1.0]), bankroll * 100 // step  # index 0 is this bankroll
    stopped = {}
    ruined = 0.0
    for _ in range(sessions):
        n = len(alive) + len(one) - 1
        length = 1 << (n - 1).bit_length()
        moved = np.fft.irfft(np.fft.rfft(alive, length) * np.fft.rfft(one, length), length)[:n]
        np.maximum(moved, 0, out=moved)
        base += lowest
        if bankroll is not None:
            cut = max(0, min(n, loss - base))
            for i in range(cut):
                stopped[base + i] = stopped.get(base + i, 0.0) + moved[i]
            ruined += float(moved[:cut].sum())
            moved, base = moved[cut:], base + cut
        alive = moved
    start = 0 if bankroll is None else bankroll * 100 // step
    total = {base + i - start: float(p) for i, p in enumerate(alive)}
    for b, p in stopped.items():
        total[b - start] = total.get(b - start, 0.0) + p
    mass = math.fsum(total.values())
    return {
        "p_ahead": math.fsum(p for t, p in total.items() if t > 0) / mass,
        "ruined": ruined,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    repeat = parser.parse_args().repeat
    print(
        f"The two decisions beside the naive way; times are the best of {repeat} runs "
        "(the naive ones: one run), wall clock and the process's CPU time"
    )
    failed = []

    print()
    print(f"Frontier of {len(GOALS)} goals x {len(LOSSES)} loss limits at {SETTING}:")
    wall, cpu, rows = best_of(repeat, lambda: va.frontier(*SETTING, GOALS, LOSSES))
    naive_wall, naive_cpu, singles = best_of(
        1, lambda: [va.exact(*SETTING, g, m) for m in LOSSES for g in GOALS]
    )
    same = sum(
        all(getattr(row, f) == getattr(one, f) for f in FIGURES)
        for row, one in zip(rows, singles, strict=True)
    )
    worst = max(
        abs(getattr(row, f) - getattr(one, f))
        for row, one in zip(rows, singles, strict=True)
        for f in FIGURES
    )
    print(f"  {'':<28} {'wall s':>8} {'cpu s':>8}")
    print(f"  {'frontier(), 20 solves':<28} {wall:8.3f} {cpu:8.3f}")
    print(f"  {'400 exact() calls':<28} {naive_wall:8.3f} {naive_cpu:8.3f}")
    print(
        f"  ratio {naive_cpu / cpu:.1f}x (CPU); {same} of {len(rows)} cells equal to exact() "
        f"bit for bit, the largest difference {worst:.1e}"
    )
    if cpu > FRONTIER_TARGET:
        failed.append(f"frontier: {cpu:.2f} s of CPU, the target is {FRONTIER_TARGET} s")
    if naive_cpu / cpu < FRONTIER_RATIO:
        failed.append(f"frontier: {naive_cpu / cpu:.1f}x, the target is {FRONTIER_RATIO}x")

    print()
    print(f"series() at {SERIES}:")
    print(f"  {'':<52} {'wall s':>8} {'cpu s':>8} {'p_ahead':>10} {'ruin':>10} {'error bound':>11}")
    for sessions, bankroll in [(1000, None), (1000, BANKROLL)]:
        wall, cpu, s = best_of(
            repeat, lambda n=sessions, b=bankroll: va.series(*SERIES, n, bankroll=unlimited(b))
        )
        label = f"{sessions} sessions" + (f", bankroll {bankroll}" if bankroll else "")
        ruin = f"{s.ruin_by_session[-1]:10.6f}" if bankroll else f"{'':>10}"
        print(
            f"  {label:<52} {wall:8.3f} {cpu:8.3f} {s.p_ahead:10.6f} {ruin} {s.error_bound:11.1e}"
        )
        if bankroll is None and cpu > SERIES_TARGET:
            failed.append(f"series: {cpu:.2f} s of CPU, the target is {SERIES_TARGET} s")
    for bankroll in (None, BANKROLL):
        wall, cpu, s = best_of(
            repeat, lambda b=bankroll: va.series(*SERIES, NAIVE_SESSIONS, bankroll=unlimited(b))
        )
        naive_wall, naive_cpu, naive = best_of(1, lambda b=bankroll: one_by_one(NAIVE_SESSIONS, b))
        label = f"{NAIVE_SESSIONS} sessions" + (f", bankroll {bankroll}" if bankroll else "")
        ruin = f"{s.ruin_by_session[-1]:10.6f}" if bankroll else f"{'':>10}"
        naive_ruin = f"{naive['ruined']:10.6f}" if bankroll else ""
        print(
            f"  {label + ', series()':<52} {wall:8.3f} {cpu:8.3f} {s.p_ahead:10.6f} {ruin} "
            f"{s.error_bound:11.1e}"
        )
        print(
            f"  {label + ', one session at a time':<52} {naive_wall:8.3f} {naive_cpu:8.3f} "
            f"{naive['p_ahead']:10.6f} {naive_ruin}"
        )
        print(
            f"    ratio {naive_cpu / cpu:.0f}x (CPU); p_ahead apart by "
            f"{abs(s.p_ahead - naive['p_ahead']):.1e}"
        )
    print()
    print(
        f"series() at {SERIES} on a bankroll of {PLAYERS_BANKROLL}, beside the block-by-block way:"
    )
    print(f"  {'':<44} {'wall s':>8} {'cpu s':>8} {'ruin':>10} {'apart by':>9}")
    for sessions in PLAYERS_SESSIONS:
        wall, cpu, s = best_of(
            1, lambda n=sessions: va.series(*SERIES, n, bankroll=PLAYERS_BANKROLL)
        )
        old_wall, old_cpu, old = best_of(
            1, lambda n=sessions: block_by_block.ruin_by_session(*SERIES, n, PLAYERS_BANKROLL)
        )
        apart = float(np.abs(s.ruin_by_session - old).max())
        print(
            f"  {f'{sessions:,} sessions, series()':<44} {wall:8.3f} {cpu:8.3f} "
            f"{s.ruin_by_session[-1]:10.6f}"
        )
        print(
            f"  {f'{sessions:,} sessions, block by block':<44} {old_wall:8.3f} {old_cpu:8.3f} "
            f"{old[-1]:10.6f} {apart:9.1e}"
        )
        print(f"    ratio {old_cpu / cpu:.1f}x (CPU)")
    print()
    print(
        "ruin: the chance that the bankroll no longer covers the loss limit after the last "
        "session. The error bound holds for any chance series() gives (a sum of the FFTs' rounding "
        "over its convolutions); what is measured against the same distribution "
        "convolved another way is far below it."
    )
    if failed:
        print("Missed targets:")
        for line in failed:
            print(f"  {line}")
        sys.exit(1)
    print(
        f"Every target met: the frontier within {FRONTIER_TARGET} s and {FRONTIER_RATIO}x "
        f"faster than exact() cell by cell, 1000 sessions within {SERIES_TARGET} s."
    )


if __name__ == "__main__":
    main()
