"""How soon each long call answers Ctrl-C. Every call runs in a fresh
interpreter; SIGINT is sent a moment after the call has started, and the time
until it has raised KeyboardInterrupt is printed (the pipe's and the
scheduler's own delays included). A call that ignores the signal for longer
than the limit is killed and shown as such.

    .venv/bin/python bench/interrupt_latency.py [--tries 3] [--limit 60] [--only WORD]
"""

import argparse
import os
import random
import selectors
import signal
import statistics
import subprocess
import sys
import textwrap
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAKE_HOST = os.path.join(ROOT, "tests", "support", "fake_host")

# (name, code run before the call, the call, the traceback entry the call adds[,
# the latest moment to send SIGINT, for a call whose later steps differ])
CASES = [
    (
        "simulate, one long session",
        "",
        "va.simulate(0.01, 2**36, 2**36, 2**36, sessions=1, seed=1)",
        "vantorix_analysis.simulate",
    ),
    (
        "simulate, a seed of 10,000,000 bits",
        "seed = (1 << 10_000_000) - 1",
        "va.simulate(1, 1000, 100, 900, sessions=10**9, seed=seed)",
        "vantorix_analysis.simulate",
    ),
    (
        "exact, building one large group",
        "",
        "va.exact(0.01, 1000000, 0.01, 900000)",
        "vantorix_analysis.exact",
    ),
    (
        "exact, sweeping one large group",
        "",
        "va.exact(0.01, 100000, 0.01, 90000)",
        "vantorix_analysis.exact",
    ),
    (
        "exact, many groups",
        "",
        "va.exact(0.05, 20000, 5, 18000)",
        "vantorix_analysis.exact",
    ),
    (
        "series, 14,000 sessions: one transform of 14.7 million points",
        "import math",
        "va.series(1, 1000, 100, 900, 14_000, bankroll=math.inf)",
        "series",
        2.5,
    ),
    (
        "series, 10,000 sessions on a bankroll of 1000",
        "",
        "va.series(1, 1000, 100, 900, 10_000, bankroll=1000)",
        "series",
        3.5,
    ),
    (
        "series, 3000 sessions on a bankroll of 5000",
        "",
        "va.series(1, 5000, 500, 4500, 3000, bankroll=5000)",
        "series",
    ),
    (
        "host_pick_chances of 200,000 chances",
        "chances = [i / 200_000 for i in range(200_000)]",
        "va.host_pick_chances(chances)",
        "vantorix_analysis.host_pick_chances",
    ),
    (
        "rank of 30 units, a solve each",
        "units = [0.1 * k for k in range(1, 31)]",
        "va.rank(units, 3000, 300, 2700)",
        "vantorix_analysis.rank",
    ),
    (
        "Vantorix_Simulator, fast path",
        "",
        "Vantorix.Vantorix_Simulator(0.01, 1000, 2**36, 2**36)",
        "Vantorix.Vantorix_Simulator",
    ),
    (
        "Vantorix_Percentage, fast path",
        "",
        "Vantorix.Vantorix_Percentage(0.01, 1000, 10**6, 10**7, 'me', True)",
        "Vantorix.Vantorix_Percentage",
    ),
    (
        "Vantorix_Optimal_Base_Unit, fast path",
        "Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda *a: [0.01, 0.02])",
        "Vantorix.Vantorix_Optimal_Base_Unit('c', 't', 'EUR', 1000, 10**6, 10**7, 'me')",
        "Vantorix.Vantorix_Optimal_Base_Unit",
    ),
    (
        "Vantorix_Simulator, generic path (figures past 2**36)",
        "",
        "Vantorix.Vantorix_Simulator(0.01, 2**37, 2**37, 2**37)",
        "Vantorix.Vantorix_Simulator",
    ),
    (
        "Vantorix_Simulator, generic path (a native randint)",
        "Vantorix.random = types.SimpleNamespace(randint={0: 15}.get)",
        "Vantorix.Vantorix_Simulator(0.01, 1000, 2**36, 2**36)",
        "Vantorix.Vantorix_Simulator",
    ),
]

# Prints "calling" before the call and, once interrupted, whether the
# interrupt came out of the call (its traceback holds the call's entry) or was
# raised only once the call had returned.
CHILD = """
import sys, time, traceback, types
import Vantorix
import vantorix_analysis as va
{setup}
try:
    print("calling", flush=True)
    {call}
    print("finished", flush=True)
except KeyboardInterrupt as error:
    names = [frame.name for frame in traceback.extract_tb(error.__traceback__)]
    print("inside" if {entry!r} in names else "after", flush=True)
"""


def one_latency(setup, call, entry, delay, limit):
    """(seconds from SIGINT to the KeyboardInterrupt, how it came), (None,
    "killed") past the limit, or (None, what the child said instead)."""
    code = textwrap.dedent(CHILD).format(setup=setup, call=call, entry=entry)
    env = dict(os.environ, PYTHONPATH=FAKE_HOST)
    child = subprocess.Popen(
        [sys.executable, "-c", code], stdout=subprocess.PIPE, text=True, env=env, bufsize=1
    )
    try:
        if child.stdout.readline().strip() != "calling":
            return None, "no start"
        time.sleep(delay)
        sent = time.perf_counter()
        child.send_signal(signal.SIGINT)
        with selectors.DefaultSelector() as selector:
            selector.register(child.stdout, selectors.EVENT_READ)
            while True:
                if not selector.select(timeout=max(0.0, sent + limit - time.perf_counter())):
                    return None, "killed"
                line = child.stdout.readline().strip()
                if line in ("inside", "after"):
                    return time.perf_counter() - sent, line
                if line in ("finished", ""):
                    return None, line or "ended"
    finally:
        child.kill()
        child.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tries", type=int, default=3, help="signals sent per call")
    parser.add_argument("--limit", type=float, default=60.0, help="seconds waited at most")
    parser.add_argument("--only", default="", help="run the calls whose name holds this")
    args = parser.parse_args()
    rng = random.Random(7)
    print(
        f"Ctrl-C latency: SIGINT sent 0.2 to 1.5 s (or the latest given) after the call began, "
        f"{args.tries} times a call; seconds until KeyboardInterrupt (killed past "
        f"{args.limit:.0f} s)"
    )
    print("('after': the call ignored the signal and it was raised once the call returned)")
    print(f"{'call':<56} {'median s':>9} {'worst s':>8}  how")
    for name, setup, call, entry, *latest in CASES:
        if args.only not in name:
            continue
        seconds, how = [], set()
        for _ in range(args.tries):
            delay = rng.uniform(0.2, latest[0] if latest else 1.5)
            took, came = one_latency(setup, call, entry, delay, args.limit)
            how.add(came)
            if took is None:
                break
            seconds.append(took)
        if len(seconds) == args.tries:
            worst = max(seconds)
            print(
                f"{name:<56} {statistics.median(seconds):9.3f} {worst:8.3f}  {'/'.join(sorted(how))}"
            )
        else:
            print(f"{name:<56} {'':>9} {'':>8}  {'/'.join(sorted(how))} (limit {args.limit:.0f} s)")


if __name__ == "__main__":
    main()
