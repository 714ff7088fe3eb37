"""A solve in a thread beside a busy main thread, in one run: the same solve in
a thread while the main thread waits, then while the main thread runs Python
until it ends, each timed in the thread itself; the ratio of the two should
stay within 1.3. Run with one worker (the solve's own thread; before the solve
took its pauses between checks from before its wait for the GIL, this one took
2.7 times as long beside a busy main thread) and with the machine's cores on a
larger setting, where the main thread's Python takes one of the cores and each
wait for the GIL (at the callback and at the end) lasts up to a switch
interval.

    .venv/bin/python bench/bench_threads.py [--repeat N]
"""

import argparse
import os
import sys
import threading
import time

import vantorix_analysis as va

# (workers, setting): None is the machine's cores.
RUNS = [(1, (1, 5000, 500, 4500)), (None, (0.2, 5000, 500, 4500))]
TARGET_RATIO = 1.3


def in_thread(setting, workers, busy):
    """Seconds the solve took in its thread, the main thread idle or busy."""
    took = []

    def solve():
        start = time.perf_counter()
        va.exact(*setting, workers=workers, progress=lambda done: None)
        took.append(time.perf_counter() - start)

    thread = threading.Thread(target=solve)
    thread.start()
    if busy:
        spins = 0
        while thread.is_alive():
            spins += sum(i * i for i in range(1000))
    thread.join()
    return took[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    repeat = parser.parse_args().repeat
    print(
        "exact() in a thread, the main thread idle and then running Python "
        f"(switch interval {sys.getswitchinterval() * 1000:.0f} ms); best of {repeat}"
    )
    print(f"{'setting':<24} {'workers':>8} {'idle s':>8} {'busy s':>8} {'ratio':>6} {'target':>7}")
    missed = []
    for workers, setting in RUNS:
        workers = workers or os.cpu_count() or 1
        idle = min(in_thread(setting, workers, False) for _ in range(repeat))
        busy = min(in_thread(setting, workers, True) for _ in range(repeat))
        ratio = busy / idle
        print(
            f"{str(setting):<24} {workers:>8} {idle:8.3f} {busy:8.3f} {ratio:6.2f} "
            f"{TARGET_RATIO:7.1f}"
        )
        if ratio > TARGET_RATIO:
            missed.append(f"workers={workers}: {ratio:.2f}x, the target is {TARGET_RATIO}x")
    if missed:
        print("Missed targets:")
        for line in missed:
            print(f"  {line}")
        raise SystemExit(1)
    print(f"A busy main thread slows a solve in a thread by at most {TARGET_RATIO}x.")


if __name__ == "__main__":
    main()
