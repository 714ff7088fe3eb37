"""What a setting costs, beside one exact() solve, in one run: plans(),
exposure() and chance_from() at the sample setting, each against the target of
five solves' time, and bankroll_for() for 20 sessions against two seconds.

    .venv/bin/python bench/bench_costs.py [--repeat N]
"""

import argparse
import math
import sys

from timing import best_of

import vantorix_analysis as va

SETTING = (1, 1000, 100, 900)
RATIO_TARGET = 5.0
BANKROLL_SESSIONS, BANKROLL_TARGET = 20, 2.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    repeat = parser.parse_args().repeat
    print(
        f"What a setting costs at {SETTING}: the best of {repeat} runs, wall clock and CPU, "
        "beside one exact() solve"
    )
    _, one, result = best_of(repeat, lambda: va.exact(*SETTING))
    calls = [
        ("plans()", lambda: va.plans(*SETTING)),
        ("exposure()", lambda: va.exposure(*SETTING)),
        (
            "chance_from(955, 1000, 24)",
            lambda: va.chance_from(*SETTING, balance=955, high=1000, stake=24),
        ),  # fmt: skip
    ]
    print(f"  {'':<30} {'wall s':>8} {'cpu s':>8} {'x exact':>8}")
    print(
        f"  {'exact(), ' + format(result.states, ',') + ' states':<30} {'':>8} {one:8.4f} {1:8.1f}"
    )
    failed = []
    for name, call in calls:
        wall, cpu, _ = best_of(repeat, call)
        ratio = cpu / one
        print(f"  {name:<30} {wall:8.4f} {cpu:8.4f} {ratio:8.1f}")
        if ratio > RATIO_TARGET:
            failed.append(f"{name}: {ratio:.1f}x one exact(), the target is {RATIO_TARGET}x")
    wall, cpu, found = best_of(1, lambda: va.bankroll_for(*SETTING, BANKROLL_SESSIONS, ruin=0.01))
    print(
        f"  {f'bankroll_for({BANKROLL_SESSIONS} sessions, 1%)':<30} {wall:8.4f} {cpu:8.4f}"
        f"   -> bankroll {found.bankroll}, ruin {found.p_ruined:.4%}"
    )
    if cpu > BANKROLL_TARGET or not math.isfinite(found.bankroll):
        failed.append(f"bankroll_for: {cpu:.2f} s of CPU, the target is {BANKROLL_TARGET} s")
    if failed:
        print("Missed targets:")
        for line in failed:
            print(f"  {line}")
        sys.exit(1)
    print(
        f"Every target met: each within {RATIO_TARGET}x one exact(), bankroll_for within "
        f"{BANKROLL_TARGET} s."
    )


if __name__ == "__main__":
    main()
