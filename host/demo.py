"""The main job against the stand-in host: the analysis of a sample setting."""

import os
import random
import sys
import time

HOST = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HOST)

import Vantorix  # noqa: E402  (imports Spinwright and Live_Graph from this folder)

# A sample setting: a table at the stand-in casino, 1000 to play with.
CASINO, TABLE, CURRENCY = "Stand-in Casino", "Lightning Roulette", "EUR"
BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS = 1, 1000, 100, 500
SEED = 2026


def run_analysis():
    random.seed(SEED)
    started = time.perf_counter()
    percentage = Vantorix.Vantorix_Percentage(
        BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS, "demo", False)
    print(f"Probability of reaching +{GOAL} before -{MAX_LOSS} from {INITIAL_BALANCE} "
          f"with base unit {BASE_UNIT}: {percentage}% "
          f"({time.perf_counter() - started:.3f} s)")
    started = time.perf_counter()
    best, best_percentage = Vantorix.Vantorix_Optimal_Base_Unit(
        CASINO, TABLE, CURRENCY, INITIAL_BALANCE, GOAL, MAX_LOSS, "demo")
    print(f"Optimal base unit among {Vantorix.Spinwright.get_base_units(CASINO, TABLE, CURRENCY)}: "
          f"{best} ({best_percentage}%) ({time.perf_counter() - started:.3f} s)")


def main():
    from live_demo import run_live_demo
    run_live_demo(CASINO, TABLE, CURRENCY, BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS)
    run_analysis()
    from install_page import install_into_copy
    page = install_into_copy(os.path.join(os.path.dirname(HOST), "out", "page"))
    print(f"Vantorix installed into a copy of the host's page: {page / 'index.html'}")


if __name__ == "__main__":
    main()
