"""The exact chain beside today's way, in one run: the cents chain against the
Amount chain it replaced (still built, as analysis/core/chain_amounts.cpp, for
the settings that need it) on one thread, then on 1, 2, 4 and 8 workers; the
peak memory of one large group; p_goal against a direct solve; the setting of
126,835,344 states the default cap now takes; and the 20 x 20 frontier, which
shares its groups by room, against today's one solve per loss limit. The
driver is bench/chain_bench.cpp, built here into build/bench.

    .venv/bin/python bench/bench_chain.py [--repeat N] [--quick]
"""

import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
DRIVER = os.path.join(BUILD, "vantorix_chain_bench")
BIN = os.path.dirname(sys.executable)

SPEED = [(1, 1000, 100, 900), (1, 5000, 500, 4500), (0.05, 5000, 5, 4500)]
SPEED_RATIO = 3.0
WORKERS = (1, 2, 4, 8)
WORKER_SETTINGS = [(1, 5000, 500, 4500), (0.1, 1000, 100, 900)]
MEMORY = (0.01, 30000, 0.01, 27000)
MEMORY_RATIO = 0.5
DIRECT = [(1, 100, 10, 50), (0.5, 300, 30, 200), (1, 1000, 100, 900), (1, 1000, 1000, 900)]
DIRECT_BOUND = 4e-15
LARGE = (0.1, 5000, 500, 4500)
LARGE_SECONDS = 10.0
FRONTIER_RATIO = 5.0


def build():
    tool = lambda name: os.path.join(BIN, name) if os.path.exists(os.path.join(BIN, name)) else name
    subprocess.run(
        [
            tool("cmake"),
            "-S",
            ROOT,
            "-B",
            BUILD,
            "-G",
            "Ninja",
            f"-DCMAKE_MAKE_PROGRAM={tool('ninja')}",
            "-DCMAKE_BUILD_TYPE=Release",
            "-DVANTORIX_BENCH=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
        ],
        check=True,
        capture_output=True,
    )
    subprocess.run(
        [tool("cmake"), "--build", BUILD, "--target", "vantorix_chain_bench"],
        check=True,
        capture_output=True,
    )


def run(*args):
    done = subprocess.run([DRIVER, *map(str, args)], capture_output=True, text=True, check=True)
    return {k: v for k, v in (pair.split("=", 1) for pair in done.stdout.split())}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument(
        "--quick", action="store_true", help="leave out the 127-million-state solve"
    )
    args = parser.parse_args()
    build()
    failed = []
    cores = os.cpu_count() or 1
    print(
        f"The exact chain beside today's (the Amount chain, one thread); times are the best of "
        f"{args.repeat} runs, wall clock, on {cores} cores shared with whatever else runs here"
    )

    print()
    print(f"One thread, ns a state (target: today's / new >= {SPEED_RATIO}):")
    print(
        f"  {'setting':<24} {'states':>11} {'today':>8} {'new':>8} {'ratio':>6} {'p_goal apart':>13}"
    )
    for figures in SPEED:
        old = run("speed", "today", 1, args.repeat, *figures)
        new = run("speed", "cents", 1, args.repeat, *figures)
        ratio = float(old["ns_per_state"]) / float(new["ns_per_state"])
        apart = abs(float(old["p_goal"]) - float(new["p_goal"]))
        print(
            f"  {str(figures):<24} {int(new['states']):>11,} {float(old['ns_per_state']):8.1f} "
            f"{float(new['ns_per_state']):8.1f} {ratio:6.2f} {apart:13.1e}"
        )
        if ratio < SPEED_RATIO:
            failed.append(f"{figures}: {ratio:.2f}x on one thread, the target is {SPEED_RATIO}x")

    print()
    print("Workers, ns a state of wall clock (speed-up over one worker; the figures equal):")
    print(f"  {'setting':<24} " + " ".join(f"{w:>13}" for w in WORKERS) + "  same figures")
    for figures in WORKER_SETTINGS:
        rows = [run("speed", "cents", w, args.repeat, *figures) for w in WORKERS]
        one = float(rows[0]["ns_per_state"])
        cells = " ".join(
            f"{float(r['ns_per_state']):6.1f} ({one / float(r['ns_per_state']):4.2f}x)"
            for r in rows
        )
        same = all(
            r[k] == rows[0][k] for r in rows for k in ("p_goal", "expected_spins", "mass_defect")
        )
        print(f"  {str(figures):<24} {cells}  {same}")
        if not same:
            failed.append(f"{figures}: the figures differ between worker counts")

    print()
    print(f"Peak memory of one solve in a fresh process, {MEMORY} (target: new / today <= 0.5):")
    old = run("memory", "today", 1, *MEMORY)
    new = run("memory", "cents", 1, *MEMORY)
    ratio = int(new["grown"]) / int(old["grown"])
    largest = int(new["largest_group"])
    print(
        f"  today {int(old['grown']) / 2**20:7.1f} MB, new {int(new['grown']) / 2**20:7.1f} MB "
        f"({ratio:.2f}); largest group {largest:,} states, "
        f"{int(new['grown']) / largest:.0f} bytes a state of it"
    )
    if ratio > MEMORY_RATIO:
        failed.append(f"memory: {ratio:.2f} of today's, the target is {MEMORY_RATIO}")

    print()
    print(
        f"p_goal against a direct solve (Gaussian elimination in long double; bound {DIRECT_BOUND}):"
    )
    print(f"  {'setting':<24} {'states':>9} {'p_goal - direct':>16} {'mass defect':>12}")
    for figures in DIRECT:
        d = run("direct", *figures)
        difference = float(d["difference"])
        print(
            f"  {str(figures):<24} {int(d['states']):>9,} {difference:16.2e} "
            f"{float(d['mass_defect']):12.2e}"
        )
        if abs(difference) > DIRECT_BOUND:
            failed.append(f"{figures}: p_goal {difference:.1e} from the direct solve")

    if not args.quick:
        print()
        print(
            f"{LARGE}, past today's cap of 50,000,000 (target: within {LARGE_SECONDS} s on the cores):"
        )
        for w in (cores, 1):
            r = run("speed", "cents", w, 1, *LARGE)
            print(
                f"  {w} worker{'s' if w > 1 else ''}: {int(r['states']):,} states in "
                f"{float(r['seconds']):.2f} s, {float(r['ns_per_state']):.1f} ns a state, "
                f"p_goal {float(r['p_goal']):.15f}, mass defect {float(r['mass_defect']):.1e}"
            )
            if w == cores and float(r["seconds"]) > LARGE_SECONDS:
                failed.append(f"{LARGE}: {float(r['seconds']):.1f} s on {w} workers")
        m = run("memory", "cents", cores, *LARGE)
        print(
            f"  peak memory {int(m['grown']) / 2**20:.0f} MB, largest group {int(m['largest_group']):,}"
        )

    print()
    print(
        f"Frontier of 20 goals x 20 loss limits at (1, 1000) (target: today's / new >= {FRONTIER_RATIO}):"
    )
    old = run("frontier", "today", 1, args.repeat)
    new = run("frontier", "cents", cores, args.repeat)
    ratio = float(old["seconds"]) / float(new["seconds"])
    for name, r in (("today, a solve a loss limit", old), ("new, groups shared by room", new)):
        print(
            f"  {name:<30} {float(r['seconds']):8.3f} s; {r['equal_to_exact']} of {r['cells']} "
            f"cells equal to exact() bit for bit"
        )
    print(f"  ratio {ratio:.1f}x")
    if ratio < FRONTIER_RATIO:
        failed.append(f"frontier: {ratio:.1f}x, the target is {FRONTIER_RATIO}x")
    if new["equal_to_exact"] != new["cells"]:
        failed.append("frontier: cells differ from exact()")

    print()
    if failed:
        print("Missed targets:")
        for line in failed:
            print(f"  {line}")
        sys.exit(1)
    print("Every target met.")


if __name__ == "__main__":
    main()
