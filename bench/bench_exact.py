"""The exact solve beside the host's estimate of the same setting: the time of
each, and the error of the estimate against the exact chance. Also the memory of
a solve per state, measured in a fresh interpreter.

    .venv/bin/python bench/bench_exact.py [--repeat N]
"""

import argparse
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support", "fake_host"))

import Vantorix  # noqa: E402
from timing import best_of  # noqa: E402

import vantorix_analysis as va  # noqa: E402

SEED = 2026
# (setting, target seconds of the exact solve)
SETTINGS = [((1, 1000, 100, 900), 0.050), ((1, 5000, 500, 4500), 2.0)]
BYTES_PER_STATE = 200

# The peak resident memory after one solve above the resident memory before it,
# in a fresh interpreter: an upper bound of what the solve and its result took.
# The peak is the interpreter's own (VmHWM): getrusage's ru_maxrss keeps the
# peak of the process that spawned it.
MEMORY_PROBE = """
import os
import vantorix_analysis as va
with open("/proc/self/statm") as f:
    before = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
result = va.exact(*{figures})
with open("/proc/self/status") as f:
    after = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))
print(result.states, max(0, after - before))
"""


def memory_per_state(figures):
    out = subprocess.run(
        [sys.executable, "-c", MEMORY_PROBE.format(figures=figures)],
        capture_output=True,
        text=True,
        check=True,
    )
    states, grown = (int(x) for x in out.stdout.split())
    return grown / states


def host_estimate(figures):
    random.seed(SEED)
    return Vantorix.Vantorix_Percentage(*figures, "bench", True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    repeat = parser.parse_args().repeat
    print(
        f"Exact solve beside the host's 1000-session estimate (random.seed({SEED})); "
        f"times are the best of {repeat} runs, wall clock and the process's CPU time"
    )
    print("(the machine's other work shows in the wall clock only)")
    print()
    header = (
        f"{'setting':<22} {'states':>10} {'exact ms':>9} {'cpu ms':>8} {'target':>7} "
        f"{'B/state':>8} {'p_goal %':>9} {'host %':>7} {'host ms':>8} "
        f"{'host error':>10} {'host 95% range':>15}"
    )
    print(header)
    failed = []
    for figures, target in SETTINGS:
        wall, cpu, result = best_of(repeat, lambda f=figures: va.exact(*f))
        host_wall, _, host = best_of(repeat, lambda f=figures: host_estimate(f))
        per_state = memory_per_state(figures)
        exact = 100 * result.p_goal
        low, high = result.host_estimate_range
        print(
            f"{str(figures):<22} {result.states:>10,} {wall * 1e3:9.1f} {cpu * 1e3:8.1f} "
            f"{target * 1e3:6.0f}ms {per_state:8.1f} {exact:9.4f} {host:7.1f} "
            f"{host_wall * 1e3:8.1f} {host - exact:+10.2f} {f'{low:.1f} to {high:.1f}':>15}"
        )
        if cpu > target:
            failed.append(
                f"{figures}: {cpu * 1e3:.1f} ms of CPU, the target is {target * 1e3:.0f} ms"
            )
        if per_state > BYTES_PER_STATE:
            failed.append(
                f"{figures}: {per_state:.1f} bytes a state, the target is {BYTES_PER_STATE}"
            )
    print()
    print(
        "The exact chance has no sampling error: its error is the rounding of doubles, "
        "below 1e-12 here (the tests check it against exact fractions). The host's "
        "figure errs by its binomial spread: 95% of seeds land in the range shown."
    )
    if failed:
        print("Missed targets:")
        for line in failed:
            print(f"  {line}")
        sys.exit(1)
    print(f"Every exact solve met its target; at most {BYTES_PER_STATE} bytes a state.")


if __name__ == "__main__":
    main()
