"""The fast path's ways give the same results, draws and generator state: the
integer-cents sessions against the model and against the previous loop, the AVX2
kernels against the scalar ones, the generator handed over in its own memory
against getstate and setstate, after every call.

VANTORIX_FAST_PATH, read when the module loads, takes a slower way (words
separated by commas): "scalar" (the portable generator kernels even where AVX2
runs), "getstate" (the hand-over through getstate and setstate) and "previous"
(the fast path as it was: Amount arithmetic, the scalar generator, getstate and
setstate). The other ways run in fresh interpreters."""

import hashlib
import json
import os
import random
import subprocess
import sys

import pytest
from hypothesis import assume, given, settings
from hypothesis import strategies as st

from support import model
from support.fresh import run_fresh
from support.interrupts import interrupt_once_started
from support.paths import FAKE_HOST, TESTS

from .test_fast_path import outputs_drawn

WAYS = ["scalar", "getstate", "scalar,getstate", "previous"]

cents = st.integers(1, 50_000).map(lambda c: c / 100)
base_units = st.one_of(
    st.integers(1, 5),
    st.integers(1, 300).map(lambda c: c / 100),  # whole cents: the stake in threes of cents
    st.floats(0.004, 3.0),  # any float: the stake in cents
)
amounts = st.one_of(st.integers(-20, 400), cents, st.floats(-20.0, 400.0))
limits = st.one_of(
    st.integers(-5, 60), st.integers(0, 6_000).map(lambda c: c / 100), st.floats(-5.0, 60.0)
)


def playable(figures):
    try:
        model.check_playable(figures[0], round(figures[2], 2), round(figures[3], 2))
    except model.Unplayable:
        return False
    return True


def short_enough(figures):
    """Sessions the model plays in a moment: the goal and the loss room within a
    few thousand base stakes."""
    base_unit, _, goal, max_loss = figures
    stake = round(3 * base_unit, 2)
    return max(abs(goal), abs(max_loss)) / stake < 3_000


@settings(max_examples=400)
@given(seed=st.integers(0, 2**32), figures=st.tuples(base_units, amounts, limits, limits))
def test_every_call_plays_the_models_session_and_leaves_its_state(vx, seed, figures):
    assume(playable(figures) and short_enough(figures))
    random.seed(seed)
    got, states = [], []
    for _ in range(12):
        got.append(vx.Vantorix_Simulator(*figures))
        states.append(random.getstate())
    random.seed(seed)
    for i in range(12):
        assert got[i] == model.simulate(*figures)
        assert states[i] == random.getstate()


# Figures where the stop tests' doubles differ from the exact cents at equal
# cents (the floor plus the stake, the target), found with the model, and
# whole-cent units whose recovery meets multiples of 3 x base_unit.
CORNERS = [
    ((0.02, 0.93, 0.75, 0.1), 430),
    ((0.01, 1.3, 0.54, 0.24), 292),
    ((0.01, 1.73, 0.86, 0.17), 414),
    ((0.01, 2.86, 1.65, 0.32), 116),
    ((0.03, 0.68, 0.5, 0.6), 353),
    ((0.29, 2.2, 1.16, 1.57), 647),
    ((0.01, 1.09, 0.06, 0.29), 80),
    ((0.07, 2.7, 0.35, 1.93), 456),
    ((0.02, 0.93, 0.5, 0.59), 97),
    ((0.1, 0.3, 0.1 + 0.2, 0.1 + 0.2), 1),
    ((0.1, 10, 1, 5), 2),
    ((1, 100, 10, 50), 3),
    ((0.07, 100, 10, 50), 4),
    ((0.21, 30, 3.3, 15.15), 5),
    ((1, 68719476736, 10, 50), 6),  # 2^36, the end of the native range
    ((0.01, 68719476736, 68719476736.0, 0.5), 7),
    ((0.333, 100, 10, 50), 8),  # not whole cents
    ((0.015, 10, 1, 5), 9),
]


@pytest.mark.parametrize("figures,seed", CORNERS)
def test_corner_figures_play_the_models_sessions(vx, figures, seed):
    random.seed(seed)
    got, states = [], []
    for _ in range(40):
        got.append(vx.Vantorix_Simulator(*figures))
        states.append(random.getstate())
    random.seed(seed)
    assert got == [model.simulate(*figures) for _ in range(40)]
    random.seed(seed)
    for state in states:
        model.simulate(*figures)
        assert state == random.getstate()


@pytest.mark.parametrize("figures", [(1, 100, 10, 50), (0.1, 10, 1, 5), (0.333, 20, 2, 10)])
def test_the_estimate_is_the_models(vx, figures):
    random.seed(11)
    got = vx.Vantorix_Percentage(*figures, "u", True)
    state = random.getstate()
    random.seed(11)
    assert got == model.percentage(*figures)
    assert state == random.getstate()


def random_state(rng, index):
    return (3, tuple(rng.getrandbits(32) for _ in range(624)) + (index,), None)


@pytest.mark.parametrize("index", [0, 1, 7, 311, 623, 624])
def test_any_state_set_is_the_one_drawn_from(vx, index):
    """Whatever setstate laid down, at any index, is where the draws begin."""
    state = random_state(random.Random(index), index)
    random.setstate(state)
    got = [vx.Vantorix_Simulator(0.1, 10, 1, 5) for _ in range(20)]
    after = random.getstate()
    random.setstate(state)
    assert got == [model.simulate(0.1, 10, 1, 5) for _ in range(20)]
    assert after == random.getstate()


def test_draws_between_calls_are_seen(vx):
    """The interpreter's own draws, reseeds and states between calls are where
    the next call starts."""

    def run(simulate):
        random.seed(5)
        out = [simulate()]
        out.append(random.random())
        out.append(simulate())
        out.append(random.gauss(0, 1))  # keeps a second value outside the words
        out.append(simulate())
        random.seed("again")
        out.append(simulate())
        random.setstate(random_state(random.Random(1), 100))
        out.append(simulate())
        out.append(random.getrandbits(70))
        out.append(simulate())
        out.append(random.getstate())
        return out

    assert run(lambda: vx.Vantorix_Simulator(1, 100, 10, 50)) == run(
        lambda: model.simulate(1, 100, 10, 50)
    )


# Settings every way plays in a fresh interpreter, each call followed by the
# generator's state: many drawn at random, the corners, and long sessions that
# cross the signal checks (every 2**20 spins).
def way_settings():
    rng = random.Random(2026)
    found = []
    while len(found) < 150:
        base_unit = rng.choice(
            [rng.randint(1, 5), rng.randint(1, 300) / 100, rng.uniform(0.004, 3.0)]
        )
        initial_balance = rng.choice(
            [rng.randint(-20, 400), rng.randint(1, 50_000) / 100, rng.uniform(-20, 400)]
        )
        goal, max_loss = (
            rng.choice([rng.randint(-5, 60), rng.randint(0, 6_000) / 100, rng.uniform(-5, 60)])
            for _ in range(2)
        )
        figures = (base_unit, initial_balance, goal, max_loss)
        if playable(figures):
            found.append((figures, rng.randrange(2**32)))
    found += CORNERS
    found.append(((0.01, 1000, 100, 500), 12))
    found.append(((0.01, 10_000, 1000, 5000), 13))
    return found


PLAY = """
import hashlib, json, random, sys, types
import Vantorix

def state():
    return hashlib.sha256(repr(random.getstate()).encode()).hexdigest()

out = []
for figures, seed in json.loads(sys.stdin.read()):
    random.seed(seed)
    row = []
    for _ in range(3):
        row += [Vantorix.Vantorix_Simulator(*figures), state()]
    if figures[2] < 2**30:
        row += [Vantorix.Vantorix_Percentage(*figures, "u", True), state()]
    out.append(row)
Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda *a: [0.1, 0.2, 0.5, 1, 2])
random.seed(99)
out.append([Vantorix.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u"), state()])
print(json.dumps(out))
"""


def play_everywhere(way):
    done = subprocess.run(
        [sys.executable, "-c", PLAY],
        input=json.dumps(way_settings()),
        capture_output=True,
        text=True,
        env=dict(os.environ, VANTORIX_FAST_PATH=way, PYTHONPATH=str(FAKE_HOST)),
        timeout=600,
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])  # after the search's line


@pytest.fixture(scope="module")
def default_way():
    return play_everywhere("")


@pytest.mark.parametrize("way", WAYS)
def test_every_way_gives_the_same_results_and_states(default_way, way):
    got = play_everywhere(way)
    assert len(got) == len(default_way)
    for setting, mine, theirs in zip(way_settings() + ["search"], default_way, got):
        assert mine == theirs, setting


def test_the_default_way_is_the_models_on_a_sample(default_way):
    def state():
        return hashlib.sha256(repr(random.getstate()).encode()).hexdigest()

    checked = 0
    for (figures, seed), row in list(zip(way_settings(), default_way))[:60]:
        base_unit, _, goal, max_loss = figures
        if max(abs(goal), abs(max_loss)) / round(3 * base_unit, 2) > 100:
            continue  # too long for the model's 1000 sessions here
        random.seed(seed)
        expected = []
        for _ in range(3):
            expected += [model.simulate(*figures), state()]
        expected += [model.percentage(*figures), state()]
        assert row == expected, figures
        checked += 1
    assert checked >= 10


ANSWER = """
import hashlib, json, random, sys
import Vantorix

for line in sys.stdin:
    figures, seed, percentage = json.loads(line)
    random.seed(seed)
    row = []
    for _ in range(4):
        row += [Vantorix.Vantorix_Simulator(*figures), random.getstate()]
    if percentage:
        row += [Vantorix.Vantorix_Percentage(*figures, "u", True), random.getstate()]
    print(json.dumps(row), flush=True)
"""


@pytest.fixture(scope="module")
def ways():
    """An interpreter on each way, answering settings one line at a time."""
    children = {
        way: subprocess.Popen(
            [sys.executable, "-c", ANSWER],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            env=dict(os.environ, VANTORIX_FAST_PATH=way, PYTHONPATH=str(FAKE_HOST)),
        )
        for way in ["", *WAYS]
    }
    yield children
    for child in children.values():
        child.stdin.close()
        child.wait(timeout=60)


def answer(child, figures, seed, percentage):
    child.stdin.write(json.dumps([figures, seed, percentage]) + "\n")
    child.stdin.flush()
    return json.loads(child.stdout.readline())


wide_base_units = st.one_of(
    st.integers(1, 50), st.integers(1, 5_000).map(lambda c: c / 100), st.floats(0.004, 50.0)
)
wide_amounts = st.one_of(
    st.integers(-1_000, 10**6),
    st.integers(-(10**5), 10**8).map(lambda c: c / 100),
    st.floats(-1e3, 1e6),
)


@settings(max_examples=300)
@given(
    seed=st.integers(0, 2**32),
    figures=st.tuples(wide_base_units, wide_amounts, wide_amounts, wide_amounts),
    percentage=st.booleans(),
)
def test_every_way_plays_as_the_previous_loop(ways, seed, figures, percentage):
    assume(playable(figures))
    base_unit, _, goal, max_loss = figures
    # Sessions the previous loop plays in a moment, a thousand of them for the estimate.
    stakes = max(abs(goal), abs(max_loss)) / round(3 * base_unit, 2)
    assume(stakes < 20_000 and (stakes < 500 or not percentage))
    answers = {way: answer(child, figures, seed, percentage) for way, child in ways.items()}
    assert all(got == answers["previous"] for got in answers.values()), figures


@pytest.mark.parametrize("way", ["", "scalar", "getstate", "previous"])
def test_an_interrupted_call_leaves_the_generator_after_its_last_whole_draw(way):
    # As tests/strategy/simulation/test_fast_path.py's, on each way.
    got = interrupt_once_started(
        "Vantorix.Vantorix_Percentage(0.01, 1000, 10**6, 10**7, 'me', False)",
        "Vantorix.Vantorix_Percentage",
        setup="import json, random\nrandom.seed(2026)",
        marker="Please wait while calculating the probability ...",
        after="print(json.dumps(random.getstate()))",
        env={"VANTORIX_FAST_PATH": way},
    )
    assert got.answer == "inside", got
    version, words, gauss = json.loads(got.lines[-1])
    assert (version, gauss) == (3, None)
    drawn = outputs_drawn(tuple(words), 2026)
    assert drawn is not None and drawn > 0
    rng = random.Random(2026)
    if drawn > 1:
        rng.getrandbits(32 * (drawn - 1))
    assert rng.getrandbits(32) >> 26 < 37


CHOSEN_AT_LOAD = """
import hashlib, random
import Vantorix
random.seed(1)
print(Vantorix.Vantorix_Percentage(1, 100, 10, 50, "u", True))
print(hashlib.sha256(repr(random.getstate()).encode()).hexdigest())
"""


@pytest.mark.parametrize(
    "value", ["", "scalar", "getstate", "previous", "unknown,words", "scalar,\udcff"]
)
def test_the_setting_is_read_at_load_and_changes_nothing_seen(value):
    done = run_fresh(CHOSEN_AT_LOAD, path=(FAKE_HOST, TESTS), env={"VANTORIX_FAST_PATH": value})
    assert done.returncode == 0, done.stderr
    random.seed(1)
    expected = model.percentage(1, 100, 10, 50)
    state = hashlib.sha256(repr(random.getstate()).encode()).hexdigest()
    assert done.stdout.split() == [str(expected), state]
