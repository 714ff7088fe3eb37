"""The analysis's solves release the GIL: threads run them side by side and get
the figures one thread gets; user code that empties a list mid-call cannot
make the module read freed memory."""

import threading

import vantorix_analysis as va
from support.fresh import run_fresh

SETTINGS = [(1, 1000, 100, 900), (0.5, 1000, 100, 900), (2, 5000, 500, 4500), (1, 300, 50, 200)]


def test_two_threads_get_the_figures_of_one():
    alone = [va.exact(*s) for s in SETTINGS]
    frontier_alone = va.frontier(1, 1000, [50, 100], [300, 900])
    got = {}

    def solve(name):
        got[name] = [va.exact(*s) for s in SETTINGS], va.frontier(1, 1000, [50, 100], [300, 900])

    threads = [threading.Thread(target=solve, args=(name,)) for name in "ab"]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert got["a"] == got["b"] == (alone, frontier_alone)


EMPTIED = """
import gc, vantorix_analysis as va

class Evil(float):
    def __le__(self, other):
        for r in gc.get_referrers(self):
            if isinstance(r, list):
                r.clear()
        return True

units = [Evil(1.5), Evil(1.5), Evil(1.5)]
print([row[0] for row in va.rank(units, 1000, 100, 900)])

class Clearing(float):
    def __float__(self):
        chances.clear()
        return 0.5

chances = [Clearing(0.8), 0.8, 0.7]
print(len(va.host_pick_chances(chances)))
"""


def test_user_code_that_empties_its_list_mid_call_reads_no_freed_memory():
    done = run_fresh(EMPTIED, env={"PYTHONMALLOC": "debug"})
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["[1.5, 1.5, 1.5]", "3"]
