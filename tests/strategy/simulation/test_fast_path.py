"""When the simulator, the estimate and the search take the fast path and when they fall
back to the generic path through the interpreter's numbers and generator: both give the
same results."""

import json
import random
import types
from decimal import Decimal

import pytest

from support import model
from support.draws import randint_calls
from support.fresh import run_fresh
from support.interrupts import interrupt_once_started
from support.paths import FAKE_HOST, TESTS


def same_as_model(vx, figures, seed=4):
    random.seed(seed)
    got, calls = randint_calls(lambda: [vx.Vantorix_Simulator(*figures) for _ in range(30)])
    state = random.getstate()
    random.seed(seed)
    assert got == [model.simulate(*figures) for _ in range(30)]
    assert state == random.getstate()
    return calls


@pytest.mark.parametrize(
    "figures,fast",
    [
        ((1, 100, 10, 50), True),
        ((0.1, 10.0, 1.5, 5.25), True),
        ((1, 68719476736, 10, 50), True),  # 2^36, the end of the fast path's range
        ((1, 68719476737, 10, 50), False),  # just past it
        ((1, 10**20, 10, 50), False),  # a huge int
        ((1, 1e15, 10, 50), False),  # a large float
        ((Decimal("0.1"), 10, 1, 5), False),
        ((Decimal(1), Decimal("100.00"), Decimal(10), Decimal("50.5")), False),
        ((True, 100, 10, 50), False),  # bool is not a plain int
        # no spin can be played from these; the result is still the generic one
        ((1, float("nan"), 10, 50), None),
        ((1, float("inf"), 10, 50), None),
    ],
)
def test_figures_choose_the_path(vx, figures, fast):
    calls = same_as_model(vx, figures)
    if fast is not None:
        assert (calls == 0) == fast


def test_large_figures_fall_back_with_the_generic_numbers(vx):
    random.seed(9)
    got = vx.Vantorix_Percentage(1, 10**20, 10, 50, "u", True)
    random.seed(9)
    assert got == model.percentage(1, 10**20, 10, 50)


def _replace_namespace_random(vx, m):
    m.setattr(vx, "random", types.SimpleNamespace(randint=random.randint))


def _replace_module_randint(vx, m):
    m.setattr(random, "randint", lambda a, b: random._inst.randrange(a, b + 1))


def _replace_class_method(vx, m):
    original = random.Random.randint
    m.setattr(random.Random, "randint", lambda self, a, b: original(self, a, b))


def _shadow_on_instance(vx, m):
    m.setattr(random._inst, "_randbelow", random._inst._randbelow, raising=False)


def _replace_ceil_to_precision(vx, m):
    original = vx.ceil_to_precision
    m.setattr(vx, "ceil_to_precision", lambda v, p: original(v, p))


def _replace_math(vx, m):
    import math

    m.setattr(vx, "math", types.SimpleNamespace(ceil=math.ceil))


REPLACEMENTS = [
    _replace_namespace_random,
    _replace_module_randint,
    _replace_class_method,
    _shadow_on_instance,
    _replace_ceil_to_precision,
    _replace_math,
]


@pytest.mark.parametrize("replace", REPLACEMENTS, ids=lambda f: f.__name__[1:])
def test_replaced_bindings_take_the_generic_road(vx, replace):
    with pytest.MonkeyPatch.context() as m:
        replace(vx, m)
        random.seed(21)
        got, calls = randint_calls(lambda: vx.Vantorix_Percentage(1, 100, 10, 50, "u", True))
        state = random.getstate()
    random.seed(21)
    assert got == model.percentage(1, 100, 10, 50)
    assert state == random.getstate()
    assert calls > 0 or replace is _replace_module_randint


def test_scripted_module_randint_is_honoured(vx, monkeypatch):
    spins = iter([0, 0, 15, 5, 5, 5])
    monkeypatch.setattr(random, "randint", lambda a, b: next(spins))
    assert vx.Vantorix_Simulator(0.1, 10, 1, 5) == "yes"
    assert next(spins, None) is None


def test_generator_state_continues_across_both_roads(vx):
    """Native draws continue the interpreter's sequence and leave it continuable."""
    random.seed(77)
    vx.Vantorix_Percentage(1, 100, 10, 50, "u", True)
    after_fast = [random.random() for _ in range(5)]
    random.seed(77)
    model.percentage(1, 100, 10, 50)
    assert after_fast == [random.random() for _ in range(5)]


class FailingLookUp:
    """A class attribute whose every look-up raises `error`."""

    def __init__(self, error):
        self.error = error

    def __get__(self, instance, owner):
        raise self.error("looked up")


@pytest.mark.parametrize("error", [AttributeError, KeyboardInterrupt, MemoryError, LookupError])
def test_only_a_missing_binding_sends_a_call_the_generic_road(vx, monkeypatch, error):
    # Random.randint is checked at every call: missing, the call is generic;
    # anything else its look-up raises reaches the caller.
    monkeypatch.setattr(random.Random, "randint", FailingLookUp(error))
    if error is AttributeError:
        assert same_as_model(vx, (1, 100, 10, 50)) > 0
    else:
        with pytest.raises(error, match="looked up"):
            vx.Vantorix_Simulator(1, 100, 10, 50)


CAPTURE_AT_LOAD = """
import random, sys
from strategy.simulation.test_fast_path import FailingLookUp, randint_calls
original = random.Random.__dict__["randint"]
random.Random.randint = FailingLookUp({error})
try:
    import Vantorix
    print("loaded")
except BaseException as e:
    print("refused", type(e).__name__)
random.Random.randint = original
import Vantorix
random.seed(3)
print("generic draws", randint_calls(lambda: Vantorix.Vantorix_Simulator(1, 100, 10, 50))[1] > 0)
"""


@pytest.mark.parametrize(
    "error,first",
    [("AttributeError", "loaded"), ("KeyboardInterrupt", "refused KeyboardInterrupt")],
)
def test_a_binding_missing_at_load_keeps_calls_generic_any_other_error_fails_the_load(error, first):
    # A refused load captured nothing, and the next import captures afresh.
    done = run_fresh(CAPTURE_AT_LOAD.format(error=error), path=(FAKE_HOST, TESTS))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [first, f"generic draws {error == 'AttributeError'}"]


def outputs_drawn(words, seed, most_turns=10**6):
    """How many 32-bit outputs the generator seeded with `seed` gives before its
    state is `words` (the middle of random.getstate()), or None."""
    rng = random.Random(seed)
    index = words[-1]
    if rng.getstate()[1] == words:
        return 0
    rng.getrandbits(32 * index)
    drawn = index
    for _ in range(most_turns):
        if rng.getstate()[1] == words:
            return drawn
        rng.getrandbits(32 * 624)
        drawn += 624
    return None


@pytest.mark.parametrize(
    "function,call,marker",
    [
        (
            "Vantorix_Simulator",
            "random.seed(2026); Vantorix.Vantorix_Simulator(0.01, 1000, 2**36, 2**36)",
            None,
        ),
        (
            "Vantorix_Percentage",
            "Vantorix.Vantorix_Percentage(0.01, 1000, 10**6, 10**7, 'me', False)",
            "Please wait while calculating the probability ...",
        ),
    ],
)
def test_an_interrupted_fast_path_leaves_the_generator_after_its_last_whole_draw(
    function, call, marker
):
    # The plain code is interrupted between two statements: the generator has
    # given some number of outputs and the last one was a draw randint kept
    # (getrandbits(6) below 37), never one it threw away.
    got = interrupt_once_started(
        call,
        f"Vantorix.{function}",
        setup="import json, random\nrandom.seed(2026)",
        marker=marker or "started",
        announce=marker is None,
        after="print(json.dumps(random.getstate()))",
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
