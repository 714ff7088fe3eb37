"""Long calls of the analysis cost what their work costs: the host's pick chances
against the plain rule for small lists and in little memory for large ones, a
refused setting within the memory docs/methods.md states, solves that run at once
in two threads with the figures of one, and a slow progress callback left
alone for a tenth of a second after each call."""

import itertools
import json
import math
import os
import threading
import time

import pytest
from hypothesis import given
from hypothesis import strategies as st

import vantorix_analysis as va
from support.fresh import run_fresh

SESSIONS = 1000


def binomial_law(p):
    """P(count = k) of the host's 1000-session count, as the module makes it."""
    if not p > 0:
        return [1.0] + [0.0] * SESSIONS
    if not p < 1:
        return [0.0] * SESSIONS + [1.0]
    log_p, log_q, log_n = math.log(p), math.log1p(-p), math.lgamma(SESSIONS + 1)
    return [
        math.exp(
            log_n
            - math.lgamma(k + 1)
            - math.lgamma(SESSIONS - k + 1)
            + k * log_p
            + (SESSIONS - k) * log_q
        )
        for k in range(SESSIONS + 1)
    ]


def model_pick_chances(chances):
    """The search's pick, candidate by candidate: the first largest count wins,
    so every earlier candidate counts less and every later one no more."""
    laws = [binomial_law(0.0 if c is None else c) for c in chances]
    below_or_at = [[min(1.0, s) for s in itertools.accumulate(law)] for law in laws]
    picks = []
    for i, law in enumerate(laws):
        total = 0.0
        for k, term in enumerate(law):
            for j, cdf in enumerate(below_or_at):
                if j < i:
                    term *= cdf[k - 1] if k else 0.0
                elif j > i:
                    term *= cdf[k]
            total += term
        picks.append(total)
    return picks


CHANCE = st.one_of(
    st.none(),
    st.sampled_from([0.0, 1.0, 0.5, 0.82, 0.999]),
    st.floats(min_value=0.0, max_value=1.0),
)


@given(st.lists(CHANCE, min_size=1, max_size=5))
def test_pick_chances_follow_the_plain_rule(chances):
    got = va.host_pick_chances(chances)
    for picked, expected in zip(got, model_pick_chances(chances), strict=True):
        assert math.isclose(picked, expected, rel_tol=1e-9, abs_tol=1e-12)


# The peak is this process's own (VmHWM): getrusage's ru_maxrss keeps the
# peak of the parent that spawned it, pytest's here.
MEMORY_PROBE = """
import json, os
import vantorix_analysis as va
with open("/proc/self/statm") as f:
    before = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
{call}
with open("/proc/self/status") as f:
    after = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))
print(json.dumps([max(0, after - before), {shown}]))
"""


def grown_memory(call, shown="None"):
    """How far a fresh interpreter's peak resident memory grows in `call`, and
    the value of `shown` after it."""
    done = run_fresh(MEMORY_PROBE.format(call=call, shown=shown))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


# The sanitizers' shadow memory and quarantine of freed blocks dwarf the figures.
real_memory = pytest.mark.skipif(
    bool(os.environ.get("VANTORIX_SANITIZED")), reason="memory is the sanitizers' there"
)


@real_memory
def test_pick_chances_of_many_candidates_take_little_memory_each():
    grown, count = grown_memory("picks = va.host_pick_chances([None] * 200_000)", "len(picks)")
    assert count == 200_000
    # 16 kB a candidate once: 3 GB here.
    assert grown < 100 * 2**20


@real_memory
def test_a_setting_past_the_cap_is_refused_within_the_stated_memory():
    # Nearly every state lies in the first group: only the cap stops its growth.
    call = """
try:
    va.exact(0.01, 1000000, 0.01, 900000, state_cap=1_000_000)
    refused = False
except ValueError:
    refused = True
"""
    grown, refused = grown_memory(call, "refused")
    assert refused
    # docs/methods.md, "How much memory a solve holds": 100 bytes a state of the cap.
    assert grown < 100 * 1_000_000


# Of about the same size: 1,279,021 and 1,140,054 states.
SETTINGS = [(1, 5000, 500, 4500), (1, 5000, 500, 4000)]


@pytest.fixture
def no_forced_switches():
    """Threads switch only when one waits or releases the GIL itself."""
    import sys

    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    yield
    sys.setswitchinterval(interval)


def test_two_threads_solve_at_once_and_get_the_figures_of_one(no_forced_switches):
    alone = [va.exact(*setting) for setting in SETTINGS]
    heard = []  # (setting, fraction) in the order the callbacks ran
    results = [None, None]

    def solve(i):
        results[i] = va.exact(*SETTINGS[i], progress=lambda done: heard.append((i, done)))

    threads = [threading.Thread(target=solve, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == alone
    # Holding the GIL, one solve would end before the other began.
    first_end = next(n for n, (_, done) in enumerate(heard) if done == 1.0)
    ended = heard[first_end][0]
    assert any(i != ended for i, _ in heard[:first_end])


def test_a_slow_callback_is_left_alone_for_a_tenth_of_a_second_after_it_returns():
    calls = []  # (entered, returned, fraction)

    def slow(done):
        entered = time.monotonic()
        time.sleep(0.05)
        calls.append((entered, time.monotonic(), done))

    va.exact(0.05, 5000, 5, 4500, progress=slow)
    during = [c for c in calls if c[2] < 1.0]
    assert calls[-1][2] == 1.0 and during
    for (_, returned, _), (entered, _, _) in itertools.pairwise(during):
        assert entered - returned >= 0.099
