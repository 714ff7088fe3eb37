"""Times the estimate and the search in the module and in the plain-Python model
side by side, for the same seed and arguments, and prints the ratios.

    .venv/bin/python bench/bench_estimate_and_search.py [--repeat N]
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
SEARCH = ("casino", "table", "EUR", 1000, 100, 500, "bench")

LEGEND = """\
Columns:
  call       the module's call, exactly as it runs (random.seed({seed}) before each run)
  result     what it returned; the model returned the same
  module ms  the module's time for the call, in milliseconds: the best of {repeat}
  model ms   the plain-Python model's time for the same call (tests/support/model.py):
             the best of {model_repeat}
  ratio      model ms / module ms: how many times faster the module is
  ns/spin    the module's time per spin drawn (1000 sessions per estimate)"""


def runs(n):
    return f"{n} run" if n == 1 else f"{n} runs"


def call_text(name, args):
    return f"{name}({', '.join(repr(a) for a in args)})"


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


def rows():
    """(call as it runs, module call, model call) for every timed call."""
    found = []
    for figures in PERCENTAGE_CASES:
        args = (*figures, "bench", True)
        found.append(
            (
                call_text("Vantorix_Percentage", args),
                lambda a=args: Vantorix.Vantorix_Percentage(*a),
                lambda randint=None, f=figures: model.percentage(*f, randint=randint),
            )
        )
    found.append(
        (
            call_text("Vantorix_Optimal_Base_Unit", SEARCH),
            lambda: Vantorix.Vantorix_Optimal_Base_Unit(*SEARCH),
            lambda randint=None: model.optimal_base_unit(CANDIDATES, *SEARCH[3:6], randint=randint),
        )
    )
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    repeat = parser.parse_args().repeat
    model_repeat = max(1, repeat // 2)

    # The host's candidate base units for the search.
    Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda c, t, cur: CANDIDATES)
    print(
        f"Estimate and search benchmark: the Vantorix module beside the plain-Python "
        f"model, seed {SEED}"
    )
    print(f"(Vantorix_Optimal_Base_Unit searches the host's base units {CANDIDATES})")
    print(LEGEND.format(seed=SEED, repeat=runs(repeat), model_repeat=runs(model_repeat)))
    print()
    table = rows()
    width = max(len(name) for name, _, _ in table)
    print(
        f"{'call':<{width}} {'result':>13} {'module ms':>10} {'model ms':>10} {'ratio':>7} "
        f"{'ns/spin':>8}"
    )
    ratios, differences = [], []
    for name, module_call, model_call in table:
        module_time, module_result, module_state = best_of(repeat, module_call)
        model_time, model_result, model_state = best_of(model_repeat, model_call)
        if module_result != model_result:
            differences.append(
                f"{name}: the module returned {module_result!r}, the model {model_result!r}"
            )
        if module_state != model_state:
            differences.append(f"{name}: the generator's state after the call differs")
        spins = spins_drawn(model_call)
        ratio = model_time / module_time
        ratios.append(ratio)
        print(
            f"{name:<{width}} {module_result!s:>13} {module_time * 1e3:10.2f} "
            f"{model_time * 1e3:10.1f} {ratio:7.1f} {module_time * 1e9 / spins:8.1f}"
        )
    print(f"lowest ratio {min(ratios):.1f}")
    if differences:
        print("Module and model DIFFER:")
        for difference in differences:
            print(f"  {difference}")
        sys.exit(1)
    print(
        f"Module and model: identical results and identical generator state "
        f"(random.getstate()) after each of the {len(table)} calls."
    )


if __name__ == "__main__":
    main()
