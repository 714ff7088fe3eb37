"""How soon a setting past the state cap is refused: the first group's lower bound
of its states turns it away before the long solve. Prints each refusal's time
against its target, and exits with status 1 when one misses it.

    .venv/bin/python bench/bench_state_cap.py [--repeat N]

A setting only a little past the cap, whose count from its first group stays
within it, is refused once the groups solved and the highs they reach count
more, or once the solve has built that many states: (0.1, 5000, 500, 4500)
(126,835,344 states) at state_cap=126_000_000 is refused after about 3 s of
its 7 here, its progress at 69%. It is not timed.
"""

import argparse
import time

import vantorix_analysis as va

TARGET_SECONDS = 2.0
# Settings well past the default cap of 150,000,000 states ((0.05, 5000, 500,
# 4500) reaches about 0.577 * 10,000 * 90,000 of them).
SETTINGS = [(0.333, 1000, 100, 900), (0.01, 1000, 100, 900), (0.05, 5000, 500, 4500)]


def refusal_seconds(figures):
    wall, cpu = time.perf_counter(), time.process_time()
    try:
        va.exact(*figures)
    except va.StateCapError:
        return time.perf_counter() - wall, time.process_time() - cpu
    raise SystemExit(f"{figures} was solved, not refused: it no longer belongs here")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    repeat = parser.parse_args().repeat
    print(
        f"Refusals of settings past the default state cap; the best of {repeat} runs, wall "
        f"clock and the process's CPU time, against a target of {TARGET_SECONDS:.0f} s"
    )
    print(f"{'setting':<26} {'refused ms':>10} {'cpu ms':>8} {'target ms':>9}")
    missed = []
    for figures in SETTINGS:
        runs = [refusal_seconds(figures) for _ in range(repeat)]
        wall, cpu = min(w for w, _ in runs), min(c for _, c in runs)
        print(
            f"{str(figures):<26} {1000 * wall:>10.0f} {1000 * cpu:>8.0f} "
            f"{1000 * TARGET_SECONDS:>9.0f}"
        )
        if cpu > TARGET_SECONDS:
            missed.append(figures)
    if missed:
        print(f"Missed targets: {', '.join(map(str, missed))}")
        raise SystemExit(1)


if __name__ == "__main__":
    main()
