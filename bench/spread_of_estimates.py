"""How far the host's figures can be trusted: the spread of one 1000-session
estimate from seed to seed, and how often a base-unit search picks the unit with
the best long-run estimate.

    .venv/bin/python bench/spread_of_estimates.py [--estimates N] [--searches N]
"""

import argparse
import contextlib
import io
import math
import os
import random
import statistics
import sys
import time
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support", "fake_host"))

import Vantorix  # noqa: E402

CANDIDATES = [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]
INITIAL_BALANCE, GOAL, MAX_LOSS = 1000, 100, 900
SEED = 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument(
        "--estimates",
        type=int,
        default=200,
        help="1000-session estimates per base unit for its long-run figure",
    )
    parser.add_argument("--searches", type=int, default=1000, help="searches, one seed each")
    options = parser.parse_args()
    started = time.perf_counter()
    Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda c, t, cur: CANDIDATES)
    print(
        f"Setting: start {INITIAL_BALANCE}, goal +{GOAL}, loss limit {MAX_LOSS}, the host's "
        f"base units {CANDIDATES}; seeds from {SEED}"
    )
    print(
        f"Per base unit: {options.estimates} calls of Vantorix_Percentage(unit, "
        f"{INITIAL_BALANCE}, {GOAL}, {MAX_LOSS}, '', True) one after another"
    )
    print(f"{'base unit':>9} {'long run %':>10} {'sd of one estimate':>19} {'binomial sd':>12}")
    random.seed(SEED)
    long_run = {}
    for unit in CANDIDATES:
        estimates = [
            Vantorix.Vantorix_Percentage(unit, INITIAL_BALANCE, GOAL, MAX_LOSS, "", True)
            for _ in range(options.estimates)
        ]
        mean = statistics.mean(estimates)
        long_run[unit] = mean
        binomial = 100 * math.sqrt(mean / 100 * (1 - mean / 100) / 1000)
        print(f"{unit:>9} {mean:10.2f} {statistics.stdev(estimates):19.2f} {binomial:12.2f}")
    best = max(CANDIDATES, key=long_run.get)
    picks = dict.fromkeys(CANDIDATES, 0)
    for n in range(options.searches):
        random.seed(SEED + 1 + n)
        with contextlib.redirect_stdout(io.StringIO()):  # the search's progress line
            unit, _ = Vantorix.Vantorix_Optimal_Base_Unit(
                "casino", "table", "EUR", INITIAL_BALANCE, GOAL, MAX_LOSS, ""
            )
        picks[unit] += 1
    print(
        f"{options.searches} searches, one seed each, picked: "
        + ", ".join(
            f"{unit}: {100 * count / options.searches:.1f}%" for unit, count in picks.items()
        )
    )
    print(
        f"The unit with the best long-run estimate, {best} ({long_run[best]:.2f}%), was "
        f"picked by {100 * picks[best] / options.searches:.1f}% of the searches "
        f"({time.perf_counter() - started:.0f} s)"
    )


if __name__ == "__main__":
    main()
