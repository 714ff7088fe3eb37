"""The module's spins beside their floor, and the generator's hand-over per call,
for each way of the fast path (VANTORIX_FAST_PATH, read at load), in one run.

The floor is bench/floor_loop.cpp: the same sessions, draws and generator state
as a plain loop, built here into a shared library and called through ctypes in
the same process as the module, so that both are timed side by side. Each way
runs in a child interpreter of its own, since the way is chosen at load.

    .venv/bin/python bench/bench_spin.py [--repeat N]
"""

import argparse
import ctypes
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEED = 12345

# (base_unit, initial_balance, goal, max_loss) of Vantorix_Percentage (1000 sessions)
SETTINGS = [
    (1, 100, 10, 50),
    (0.1, 10, 1, 5),
    (5, 1000, 200, 500),
    (1, 1000, 100, 900),
    (0.01, 1000, 100, 500),  # long sessions: a signal check every 2**20 spins
    (0.333, 100, 10, 50),  # a base unit not in whole cents: the stake in cents
]
# A session that plays no spin: the call is the arguments, the checks and the hand-over.
NO_SPIN = (1, 100, 10, 0)

# (name, VANTORIX_FAST_PATH, floor kernels)
WAYS = [
    ("new", "", "avx2"),
    ("new, scalar kernels", "scalar", "scalar"),
    ("new, getstate", "getstate", "avx2"),
    ("previous", "previous", "avx2"),
]

LEGEND = """\
Columns:
  way        the fast path as VANTORIX_FAST_PATH chooses it at load (new: the default)
  call       Vantorix_Percentage(base_unit, initial_balance, goal, max_loss, 'bench', True),
             random.seed({seed}) before each run
  spins      the spins its 1000 sessions play
  module     the call's time per spin, in ns: the best of {repeat} (every cost of the call
             included: arguments, checks, hand-over, signal checks)
  plain      bench/floor_loop.cpp's own plain loop: its time per spin for the same sessions
             in the same process, the best of {repeat}
  loop       the module's session loop (strategy/simulation/cents_sessions.hpp) alone on the
             bare draws, built into the same library: the best of {repeat}
  floor      the lower of plain and loop. Both draw with AVX2 kernels where the processor
             runs them, except beside the scalar way, where they run the scalar ones too
  ratio      module / floor (target: at most 2)
  draw       where the loop's time goes: drawing the spins' numbers alone (the twist and
             the sieve of bets/mt19937_blocks.hpp), ns per spin, the best of {repeat}
  settle     and the module's loop settling numbers drawn beforehand, ns per spin
Hand-over: a Vantorix_Simulator{no_spin} call plays no spin; beside the same call sent the
generic way (math replaced, so nothing is handed over), the difference is the generator's
hand-over, taken and given back once (target: at most 10 us). Best of {calls} calls, in us."""


def build_floor(where):
    compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
    if not compiler:
        sys.exit("bench_spin: no C++ compiler (set CXX)")
    library = os.path.join(where, "floor_loop.so")
    command = [
        compiler,
        "-std=c++17",
        "-O3",
        "-ffp-contract=off",
        "-fno-fast-math",
        "-shared",
        "-fPIC",
        f"-I{ROOT}",
        os.path.join(ROOT, "bench", "floor_loop.cpp"),
        "-o",
        library,
    ]
    subprocess.run(command, check=True)
    return library


def cents(x):
    """round(x, 2) as the model holds it, and its cents."""
    r = round(x, 2)
    return r, int(r * 100) if isinstance(r, int) else round(r * 100)


def floor_figures(base_unit, initial_balance, goal, max_loss):
    ib, ib_c = cents(initial_balance)
    gl, gl_c = cents(goal)
    ml, ml_c = cents(max_loss)
    _, stake_c = cents(3 * base_unit)
    whole = isinstance(base_unit, int) or round(base_unit, 2) == base_unit
    unit = cents(base_unit)[1] if whole and stake_c == 3 * cents(base_unit)[1] else 0
    target = ib_c + gl_c
    past_target = (target / 100) < (ib + gl)
    figures = (ctypes.c_int64 * 5)(ib_c, ib_c - ml_c, target, stake_c, unit)
    doubles = (ctypes.c_double * 3)(float(ib - ml), float(3 * base_unit), float(past_target))
    return figures, doubles


def best(repeat, call, setup=None):
    """The best time of `call` over `repeat` runs, `setup` untimed before each."""
    times = []
    for _ in range(repeat):
        if setup:
            setup()
        started = time.perf_counter()
        call()
        times.append(time.perf_counter() - started)
    return min(times)


def measure(vx, floor, avx2, setting, repeat):
    """One setting's times per spin: the module, the plain loop, the module's loop."""
    figures, doubles = floor_figures(*setting)

    def module_call(s=setting):
        return vx.Vantorix_Percentage(*s, "bench", True)

    def seed():
        random.seed(SEED)

    seed()
    got = module_call()
    module_state = random.getstate()
    random.seed(SEED)
    version, start_words, gauss = random.getstate()
    words = (ctypes.c_uint32 * 624)()
    index = ctypes.c_int()
    spins = ctypes.c_long()

    def floor_state_at_seed():
        words[:] = start_words[:624]
        index.value = start_words[624]

    index_ref, spins_ref = ctypes.byref(index), ctypes.byref(spins)
    values = (ctypes.c_double * 4)(*map(float, setting))
    ints = (ctypes.c_int * 4)(*(isinstance(x, int) for x in setting))

    def plain_loop(count=0):
        return floor.vx_floor_sessions(
            figures, doubles, 1000, avx2, count, words, index_ref, spins_ref
        )

    def module_loop():
        return floor.vx_floor_module_loop(values, ints, 1000, avx2, words, index_ref)

    same = True
    for loop in (lambda: plain_loop(1), module_loop):
        floor_state_at_seed()
        reached = loop()
        floor_state = (version, tuple(words) + (index.value,), gauss)
        same = same and round(reached * 100 / 1000, 2) == got and floor_state == module_state
    played = spins.value  # counted by the first
    module_time = plain_time = loop_time = math.inf
    for _ in range(repeat):  # interleaved, so that all see the same machine
        module_time = min(module_time, best(1, module_call, seed))
        plain_time = min(plain_time, best(1, plain_loop, floor_state_at_seed))
        loop_time = min(loop_time, best(1, module_loop, floor_state_at_seed))
    parts = (ctypes.c_double * 2)()
    floor_state_at_seed()
    told = floor.vx_floor_parts(values, ints, 1000, avx2, words, index.value, played, repeat, parts)
    return {
        "setting": setting,
        "draw_ns": parts[0] * 1e9 / played if told == 0 else math.nan,
        "settle_ns": parts[1] * 1e9 / played if told == 0 else math.nan,
        "spins": played,
        "module_ns": module_time * 1e9 / played,
        "plain_ns": plain_time * 1e9 / played,
        "loop_ns": loop_time * 1e9 / played,
        "same": same,
    }


def child(library, floor_kernels, repeat):
    """Runs in the child: measures every setting and the hand-over, prints JSON."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "support", "fake_host"))
    import Vantorix

    floor = ctypes.CDLL(library)
    floor.vx_floor_sessions.restype = ctypes.c_long
    floor.vx_floor_sessions.argtypes = [
        ctypes.POINTER(ctypes.c_int64),
        ctypes.POINTER(ctypes.c_double),
        ctypes.c_long,
        ctypes.c_int,
        ctypes.c_int,
        ctypes.POINTER(ctypes.c_uint32),
        ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_long),
    ]
    floor.vx_floor_module_loop.restype = ctypes.c_long
    floor.vx_floor_module_loop.argtypes = [
        ctypes.POINTER(ctypes.c_double),
        ctypes.POINTER(ctypes.c_int),
        ctypes.c_long,
        ctypes.c_int,
        ctypes.POINTER(ctypes.c_uint32),
        ctypes.POINTER(ctypes.c_int),
    ]
    floor.vx_floor_parts.restype = ctypes.c_int
    floor.vx_floor_parts.argtypes = [
        ctypes.POINTER(ctypes.c_double),
        ctypes.POINTER(ctypes.c_int),
        ctypes.c_long,
        ctypes.c_int,
        ctypes.POINTER(ctypes.c_uint32),
        ctypes.c_int,
        ctypes.c_long,
        ctypes.c_int,
        ctypes.POINTER(ctypes.c_double),
    ]
    avx2 = 1 if floor_kernels == "avx2" else 0
    rows = [measure(Vantorix, floor, avx2, setting, repeat) for setting in SETTINGS]

    calls = 20 * repeat

    def no_spin():
        return Vantorix.Vantorix_Simulator(*NO_SPIN)

    fast = generic = math.inf
    math_module = Vantorix.math
    generic_math = types.SimpleNamespace(ceil=math.ceil)
    for _ in range(calls):
        fast = min(fast, best(1, no_spin))
        Vantorix.math = generic_math
        generic = min(generic, best(1, no_spin))
        Vantorix.math = math_module
    print(json.dumps({"rows": rows, "no_spin_us": fast * 1e6, "generic_us": generic * 1e6}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child[0], args.child[1], args.repeat)
        return
    where = tempfile.mkdtemp(prefix="vantorix-floor-")
    try:
        library = build_floor(where)
        results = []
        for name, setting, kernels in WAYS:
            env = dict(os.environ, VANTORIX_FAST_PATH=setting)
            done = subprocess.run(
                [
                    sys.executable,
                    __file__,
                    "--repeat",
                    str(args.repeat),
                    "--child",
                    library,
                    kernels,
                ],
                env=env,
                capture_output=True,
                text=True,
            )
            if done.returncode != 0:
                sys.exit(f"bench_spin: the way {name!r} failed:\n{done.stderr}")
            results.append((name, json.loads(done.stdout)))
    finally:
        shutil.rmtree(where, ignore_errors=True)

    print(f"Spin benchmark: the module's fast path beside its floor loop, seed {SEED}")
    print(
        LEGEND.format(
            seed=SEED,
            repeat=f"{args.repeat} runs",
            no_spin=NO_SPIN,
            calls=20 * args.repeat,
        )
    )
    print()
    calls = [f"Percentage{setting}" for setting in SETTINGS]
    width = max(len(c) for c in calls)
    way_width = max(len(name) for name, _, _ in WAYS)
    print(
        f"{'way':<{way_width}} {'call':<{width}} {'spins':>9} {'module':>7} {'plain':>6} "
        f"{'loop':>6} {'floor':>6} {'ratio':>6} {'draw':>6} {'settle':>6}"
    )
    differ, worst = [], {}
    for name, measured in results:
        for call, row in zip(calls, measured["rows"]):
            floor_ns = min(row["plain_ns"], row["loop_ns"])
            ratio = row["module_ns"] / floor_ns
            worst[name] = max(worst.get(name, 0.0), ratio)
            if not row["same"]:
                differ.append(f"{name}: {call}")
            print(
                f"{name:<{way_width}} {call:<{width}} {row['spins']:>9} "
                f"{row['module_ns']:7.2f} {row['plain_ns']:6.2f} {row['loop_ns']:6.2f} "
                f"{floor_ns:6.2f} {ratio:6.2f} {row['draw_ns']:6.2f} {row['settle_ns']:6.2f}"
            )
        print()
    print(f"{'way':<{way_width}} {'no-spin call us':>16} {'generic us':>11} {'hand-over us':>13}")
    for name, measured in results:
        hand_over = measured["no_spin_us"] - measured["generic_us"]
        print(
            f"{name:<{way_width}} {measured['no_spin_us']:16.2f} {measured['generic_us']:11.2f} "
            f"{hand_over:13.2f}"
        )
    print()
    print("highest ratio per way: " + ", ".join(f"{n} {r:.2f}" for n, r in worst.items()))
    new = dict(results)["new"]
    previous = dict(results)["previous"]
    speedups = [p["module_ns"] / n["module_ns"] for n, p in zip(new["rows"], previous["rows"])]
    print(f"new beside previous per spin: {min(speedups):.1f} to {max(speedups):.1f} times faster")
    failed = False
    if differ:
        print("Module and floor DIFFER (result or generator state) for: " + "; ".join(differ))
        failed = True
    else:
        print(
            "Module and floor: the same result and the same generator state after every call, "
            "on every way."
        )
    if worst["new"] > 2.0:
        print(f"MISSED: the new way's highest ratio {worst['new']:.2f} is above 2")
        failed = True
    new_hand_over = new["no_spin_us"] - new["generic_us"]
    if new_hand_over > 10.0:
        print(f"MISSED: the new way's hand-over {new_hand_over:.2f} us is above 10")
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
