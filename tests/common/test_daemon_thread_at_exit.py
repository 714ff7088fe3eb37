"""A daemon thread still inside a long call when the interpreter exits: the
interpreter ends such a thread once it asks for the GIL back, and the process
must still exit cleanly (it used to abort, "terminate called without an active
exception"). Each case runs in a fresh interpreter several times; its main
thread exits once the call is under way and, once finalizing, waits until the
thread has been ended (gone, or parked asleep), so that every run meets the
moment the thread is ended."""

import textwrap

import pytest

from support.fresh import run_fresh

# `told()` says the call is under way: a progress callback or a user object's
# method calls it from inside the call.
CHILD = """
import sys, threading, time, types
import Vantorix
import vantorix_analysis as va

under_way = threading.Event()

def told(*args):
    under_way.set()

{setup}

def sleeping_syscall():
    # What a thread asleep in time.sleep shows in /proc: the one the ended thread parks in.
    asleep = threading.Thread(target=time.sleep, args=(3600,), daemon=True)
    asleep.start()
    path = f"/proc/self/task/{{asleep.native_id}}/syscall"
    while (shown := open(path).read().split()[0]) == "running":
        time.sleep(0.001)
    return shown


class UntilEnded:
    # Runs while the interpreter finalizes, after which a thread that asks for the
    # GIL back is ended: waits until the call's thread is gone or parked.
    def __init__(self, thread, parked):
        self.path = f"/proc/self/task/{{thread.native_id}}/syscall"
        self.parked = parked
        self.pause = time.sleep
        self.missing = FileNotFoundError

    def __del__(self):
        while True:
            try:
                with open(self.path) as f:
                    if f.read().split()[0] == self.parked:
                        return
            except self.missing:
                return
            self.pause(0.001)


parked = sleeping_syscall()
thread = threading.Thread(target=lambda: {call}, daemon=True)
thread.start()
under_way.wait()
# Held by a module of its own: the modules are cleared once the interpreter
# finalizes, where one that a daemon thread's code refers to may be kept.
holder = types.ModuleType("until_ended")
holder.until_ended = UntilEnded(thread, parked)
sys.modules["until_ended"] = holder
del holder
print("exiting", flush=True)
"""

CASES = {
    "simulate": (
        "",
        "va.simulate(1, 1000, 100, 900, sessions=10**9, seed=1, progress=told)",
    ),
    "exact": ("", "va.exact(0.01, 1000000, 0.01, 900000, progress=told)"),
    "rank": ("", "va.rank([0.01, 1], 1000000, 0.01, 900000, progress=told)"),
    "frontier": ("", "va.frontier(0.01, 1000000, [0.01], [900000], progress=told)"),
    "series": ("", "va.series(0.25, 1000000, 0.25, 900000, 20, progress=told)"),
    "host_pick_chances, after its last chance is read": (
        """
        class Last:
            def __float__(self):
                told()
                return 0.5

        chances = [i / 1_000_000 for i in range(999_999)] + [Last()]
        """,
        "va.host_pick_chances(chances)",
    ),
    # The spins' randint is Python code, which the thread runs under the call's frames.
    "Vantorix_Percentage on the generic path": (
        """
        import random

        def randint(a, b):
            told()
            return random.randint(a, b)

        Vantorix.random = types.SimpleNamespace(randint=randint)
        """,
        "Vantorix.Vantorix_Percentage(0.01, 1000, 10**6, 10**7, 'me', False)",
    ),
}


@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("case", CASES)
def test_a_daemon_thread_inside_a_long_call_lets_the_process_exit_cleanly(case, run):
    setup, call = CASES[case]
    done = run_fresh(CHILD.format(setup=textwrap.dedent(setup), call=call))
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.endswith("exiting\n")
    assert "terminate" not in done.stderr
