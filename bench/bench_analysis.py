"""Times the analysis in the module and in the plain-Python model side by side,
for the same seed and arguments, and prints the ratios.

    .venv/bin/python bench/bench_analysis.py [--repeat N]
"""

import argparse
import contextlib
import io
import os
import random
import sys
import time
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support", "fake_host"))
sys.path.insert(0, os.path.join(ROOT, "tests"))

import Vantorix  # noqa: E402
from support import model  # noqa: E402

SEED = 12345
PERCENTAGE_CASES = [(1, 100, 10, 50), (0.1, 10, 1, 5), (5, 1000, 200, 500), (1, 1000, 100, 900)]
CANDIDATES = [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]
SEARCH = (1000, 100, 500)


def best_of(repeat, call):
    best, result = float("inf"), None
    for _ in range(repeat):
        random.seed(SEED)
        with contextlib.redirect_stdout(io.StringIO()):  # the search's progress line
            started = time.perf_counter()
            result = call()
            best = min(best, time.perf_counter() - started)
        state = random.getstate()
    return best, result, state


def spins_drawn(call):
    """Spins the model draws for one run (counted on a separate run)."""
    count = 0

    def randint(a, b):
        nonlocal count
        count += 1
        return random.randint(a, b)

    random.seed(SEED)
    call(randint)
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    repeat = parser.parse_args().repeat

    Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda c, t, cur: CANDIDATES)
    rows = []
    for figures in PERCENTAGE_CASES:
        rows.append((
            f"Vantorix_Percentage{figures}",
            lambda f=figures: Vantorix.Vantorix_Percentage(*f, "bench", True),
            lambda randint=None, f=figures: model.percentage(*f, randint=randint),
        ))
    rows.append((
        f"Vantorix_Optimal_Base_Unit({CANDIDATES}, {SEARCH})",
        lambda: Vantorix.Vantorix_Optimal_Base_Unit("c", "t", "EUR", *SEARCH, "bench"),
        lambda randint=None: model.optimal_base_unit(CANDIDATES, *SEARCH, randint=randint),
    ))

    print(f"{'call':<75} {'module ms':>10} {'model ms':>10} {'ratio':>7} {'ns/spin':>8}")
    ratios = []
    for name, module_call, model_call in rows:
        module_time, module_result, module_state = best_of(repeat, module_call)
        model_time, model_result, model_state = best_of(max(1, repeat // 2), model_call)
        assert module_result == model_result, (name, module_result, model_result)
        assert module_state == model_state, name
        spins = spins_drawn(model_call)
        ratio = model_time / module_time
        ratios.append(ratio)
        print(f"{name:<75} {module_time * 1e3:10.2f} {model_time * 1e3:10.1f} {ratio:7.1f} "
              f"{module_time * 1e9 / spins:8.1f}")
    print(f"lowest ratio {min(ratios):.1f}")


if __name__ == "__main__":
    main()
