"""A solve in a thread beside a busy main thread, in one run: the same solve in
a thread while the main thread waits, then while the main thread runs Python
until it ends, each timed in the thread itself; the ratio of the two should
stay within 1.3. Run with one worker (the solve's own thread) and with the
machine's cores.

    .venv/bin/python bench/bench_threads.py [--repeat N]
"""

import argparse
import os
import sys
import threading
import time

import vantorix_analysis as va

SETTING = (1, 5000, 500, 4500)
TARGET_RATIO = 1.3


def in_thread(workers, busy):
    """Seconds the solve took in its thread, the main thread idle or busy."""
    took = []

    def solve():
        start = time.perf_counter()
        va.exact(*SETTING, workers=workers, progress=lambda done: None)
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
        f"exact{SETTING} in a thread, the main thread idle and then running Python "
        f"(switch interval {sys.getswitchinterval() * 1000:.0f} ms); best of {repeat}"
    )
    print(f"{'workers':>8} {'idle s':>8} {'busy s':>8} {'ratio':>6} {'target':>7}")
    missed = []
    for workers in (1, os.cpu_count() or 1):
        idle = min(in_thread(workers, False) for _ in range(repeat))
        busy = min(in_thread(workers, True) for _ in range(repeat))
        ratio = busy / idle
        print(f"{workers:>8} {idle:8.3f} {busy:8.3f} {ratio:6.2f} {TARGET_RATIO:7.1f}")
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
