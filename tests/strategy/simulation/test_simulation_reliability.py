"""The simulator, the estimate, the search and their helpers, and the frame, under
bad input and repeated use: clear errors or sound results, never a crash, a hang
or a leaked reference."""

import json
import math
import random
import types
from decimal import Decimal

import pytest

from support import model
from support.fresh import run_fresh

NAN, INF = math.nan, math.inf
HUGE = 10**30


def outcome(call):
    try:
        return call()
    except Exception as e:  # the table states which error each case gives
        return type(e)


# (figures, expected): a verdict for a sound result, an exception type otherwise.
SIMULATOR_CASES = [
    # base_unit
    ((None, 100, 10, 50), TypeError),
    (("1", 100, 10, 50), TypeError),
    ((True, 100, 10, 50), str),
    ((HUGE, 100, 10, 50), "no"),  # the first stake does not fit the loss room
    ((NAN, 100, 10, 50), ValueError),
    ((INF, 100, 10, 50), "no"),
    ((-INF, 100, 10, 50), ValueError),
    ((0, 100, 10, 50), ValueError),
    ((-1, 100, 10, 50), ValueError),
    ((0.001, 100, 10, 50), ValueError),  # the stake rounds to nothing
    ((Decimal("0.5"), 100, 10, 50), str),
    (([1], 100, 10, 50), TypeError),
    # initial_balance
    ((1, None, 10, 50), TypeError),
    ((1, "100", 10, 50), TypeError),
    ((1, False, 10, 50), str),  # plays from 0
    ((1, HUGE, 10, 50), str),
    ((1, NAN, 10, 50), "no"),
    ((1, INF, 10, 50), "yes"),
    ((1, -100, 10, 50), str),
    ((1, Decimal("100.00"), 10, 50), TypeError),  # a Decimal balance meets the float credits
    # goal
    ((1, 100, None, 50), TypeError),
    ((1, 100, NAN, 50), ValueError),
    ((1, 100, INF, 50), ValueError),
    ((1, 100, -INF, 50), ValueError),
    ((1, 100, HUGE, 50), "no"),  # the loss limit ends it
    ((1, 100, 0, 50), "yes"),
    ((1, 100, -5, 50), "yes"),
    # max_loss
    ((1, 100, 10, None), TypeError),
    ((1, 100, 10, NAN), ValueError),
    ((1, 100, 10, INF), ValueError),
    ((1, 100, 10, HUGE), "yes"),  # doubling always reaches a small goal first
    ((1, 100, 10, 0), "no"),
    ((1, 100, 10, -50), "no"),
    ((1, 100, 10, {}), TypeError),
    # the first deduction fails (a Decimal cannot round so many digits): no spin is drawn
    ((Decimal("1"), 10**400, 68719476736, -1), ArithmeticError),
]


@pytest.mark.parametrize("figures,expected", SIMULATOR_CASES)
def test_simulator_bad_inputs(vx, figures, expected):
    random.seed(1)
    got = outcome(lambda: vx.Vantorix_Simulator(*figures))
    after = random.getstate()
    if expected is str:
        assert got in ("yes", "no")
    elif isinstance(expected, str):
        assert got == expected
    else:
        assert issubclass(got, expected)
    # Raised or not, the generator is where the plain model leaves it.
    random.seed(1)
    outcome(lambda: model.simulate(*figures))
    assert random.getstate() == after


@pytest.mark.parametrize(
    "figures,expected", [(c, e) for c, e in SIMULATOR_CASES if e in (TypeError, ValueError)]
)
def test_percentage_refuses_what_the_simulator_refuses(vx, capsys, figures, expected):
    assert outcome(lambda: vx.Vantorix_Percentage(*figures, "user", True)) is expected
    assert capsys.readouterr().out == ""


class Unbool:
    def __bool__(self):
        raise RuntimeError("no truth")


@pytest.mark.parametrize(
    "username,already_checked,expected",
    [
        (None, True, float),
        (b"\xff", 1, float),
        (object(), "", float),
        ("u", Unbool(), RuntimeError),
    ],
)
def test_percentage_other_parameters(vx, username, already_checked, expected):
    got = outcome(lambda: vx.Vantorix_Percentage(1, 100, 10, 50, username, already_checked))
    assert got is expected or type(got) is expected


def host_with(candidates):
    return types.SimpleNamespace(get_base_units=lambda c, t, cur: candidates)


def candidates_generator():
    yield 1


@pytest.mark.parametrize(
    "candidates,expected",
    [
        (None, TypeError),
        (5, TypeError),
        ("125", TypeError),  # characters compared with numbers
        ({1: "a", 2: "b"}, KeyError),  # iterated by key, indexed by position
        (candidates_generator(), TypeError),  # iterable, not indexable
        ([None, 1], TypeError),
        ([NAN, 1], (1, float)),  # NaN is never within the figures
        ([INF, 1], (1, float)),
        ([Decimal("1"), 2], (None, float)),
        ([True, 2], (None, float)),
        ([0, -1, NAN], (0, 0.0)),
        ([HUGE, 1], (1, float)),
        ((2, 1), (None, float)),
    ],
)
def test_search_bad_candidates(vx, monkeypatch, candidates, expected):
    monkeypatch.setattr(vx, "Spinwright", host_with(candidates))
    got = outcome(lambda: vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u"))
    if isinstance(expected, tuple):
        unit, kind = expected
        assert isinstance(got, tuple) and len(got) == 2
        assert type(got[1]) is float and 0.0 <= got[1] <= 100.0
        if unit is not None:
            assert got[0] is candidates[0] if unit is candidates[0] else got[0] == unit
        if kind is not float:
            assert got[1] == kind
    else:
        assert got is expected


@pytest.mark.parametrize(
    "figures,expected",
    [
        ((None, 10, 50), TypeError),
        (("100", 10, 50), TypeError),
        ((NAN, 10, 50), (1, 0.0)),  # no candidate fits a NaN balance
        ((100, NAN, 50), (1, 0.0)),
        ((100, INF, 50), (1, 0.0)),  # fits, but cannot be played
        ((100, 10, INF), (1, 0.0)),
        ((100, 10, -1), (1, 0.0)),
    ],
)
def test_search_bad_figures(vx, monkeypatch, figures, expected):
    monkeypatch.setattr(vx, "Spinwright", host_with([1, 2]))
    assert (
        outcome(lambda: vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", *figures, "u")) == expected
    )


@pytest.mark.parametrize(
    "value,precision,expected",
    [
        (None, 3, TypeError),
        (7, None, TypeError),
        ("7", 3, TypeError),
        (7, "3", TypeError),
        (7, False, ValueError),
        (True, 3, 3),
        (NAN, 3, ValueError),
        (INF, 3, OverflowError),
        (7, NAN, ValueError),
        (7, INF, float),
        (10**400, 3, OverflowError),
        (7, 10**400, 0),
        (Decimal("7"), Decimal("3"), Decimal("9")),
        (Decimal("7"), 0.5, TypeError),
        (-7, -3, -9),
        (7, -3, 6),
    ],
)
def test_ceil_to_precision_bad_inputs(vx, value, precision, expected):
    got = outcome(lambda: vx.ceil_to_precision(value, precision))
    if expected is float:
        assert type(got) is float
    elif isinstance(expected, type):
        assert got is expected
    else:
        assert got == expected and type(got) is type(expected)


class EqualsRaises:
    def __eq__(self, other):
        raise RuntimeError("no comparison")

    __hash__ = None


@pytest.mark.parametrize(
    "option,expected",
    [
        (b"low", None),
        (["low"], None),
        (1, None),
        (EqualsRaises(), RuntimeError),
    ],
)
def test_get_ranges_bad_inputs(vx, option, expected):
    assert outcome(lambda: vx.get_ranges(option)) == expected


LEAK_CHECK = r"""
import gc, json, random, sys, types
from decimal import Decimal
import Vantorix as vx

class HostDown(Exception):
    pass

def down(*a):
    raise HostDown("offline")

hosts = {
    "good": types.SimpleNamespace(get_base_units=lambda c, t, cur: [0.5, 1, 2, 1000]),
    "down": types.SimpleNamespace(get_base_units=down),
    "empty": types.SimpleNamespace(get_base_units=lambda c, t, cur: []),
    "iterator": types.SimpleNamespace(get_base_units=lambda c, t, cur: iter([1])),
}
generic_random = types.SimpleNamespace(randint=random.randint)
native_random = vx.random
# floats, not small ints: small ints are immortal and show no reference counts
a1, a100, a10, a50, d = 1.0, 100.0, 10.0, 50.0, Decimal("1")
args = [a1, a100, a10, a50, d]

def with_random(r, f):
    vx.random = r
    try:
        return f()
    finally:
        vx.random = native_random

def search(host):
    vx.Spinwright = hosts[host]
    return vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", a100, a10, a50, "u")

cases = {
    "ceil ok": lambda: vx.ceil_to_precision(a100, 0.3),
    "ceil zero": lambda: vx.ceil_to_precision(a100, 0),
    "ceil type": lambda: vx.ceil_to_precision("x", 3),
    "ceil kw": lambda: vx.ceil_to_precision(a1, value=a10),
    "ceil unexpected": lambda: vx.ceil_to_precision(value=a1, precision=3, step=1),
    "ceil not text": lambda: vx.ceil_to_precision(a1, a10, **{1: 2}),
    "ranges": lambda: vx.get_ranges("high"),
    "ranges none": lambda: vx.get_ranges(a1),
    "sim native": lambda: vx.Vantorix_Simulator(a1, a100, a10, a50),
    "sim generic": lambda: with_random(generic_random, lambda: vx.Vantorix_Simulator(a1, a100, a10, a50)),
    "sim decimal": lambda: vx.Vantorix_Simulator(d, 100, 10, 50),
    "sim unplayable": lambda: vx.Vantorix_Simulator(0, a100, a10, a50),
    "sim nan goal": lambda: vx.Vantorix_Simulator(a1, a100, float("nan"), a50),
    "sim type": lambda: vx.Vantorix_Simulator(a1, "x", a10, a50),
    "sim binding": lambda: vx.Vantorix_Simulator(a1, a100, goal=a10),
    "pct native": lambda: vx.Vantorix_Percentage(a1, a100, a10, a50, "u", True),
    "pct generic": lambda: with_random(generic_random, lambda: vx.Vantorix_Percentage(a1, a100, a10, a50, "u", True)),
    "pct unplayable": lambda: vx.Vantorix_Percentage(-1, a100, a10, a50, "u", True),
    "pct binding": lambda: vx.Vantorix_Percentage(a1, a100, a10, a50, "u", True, 1),
    "search": lambda: search("good"),
    "search down": lambda: search("down"),
    "search empty": lambda: search("empty"),
    "search iterator": lambda: search("iterator"),
}
REPEAT = {"pct native": 40, "pct generic": 10, "search": 10}
report = {}
for name, call in cases.items():
    def run(n):
        for _ in range(n):
            try:
                call()
            except Exception:
                pass
    n = REPEAT.get(name, 3000)
    run(max(3, n // 10))
    gc.collect()
    blocks = sys.getallocatedblocks()
    refs = [sys.getrefcount(a) for a in args]
    run(n)
    gc.collect()
    after = [sys.getrefcount(a) for a in args]
    report[name] = [sys.getallocatedblocks() - blocks, [x - r for x, r in zip(after, refs)]]
print(json.dumps(report))
"""


def test_no_references_leak_on_success_or_error_paths():
    result = run_fresh(LEAK_CHECK)
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout.splitlines()[-1])
    # A reference kept per call shows as at least one block per call (3000 or
    # more here); a few blocks are the interpreter's caches settling.
    leaks = {
        name: (blocks, refs) for name, (blocks, refs) in report.items() if blocks > 16 or any(refs)
    }
    assert leaks == {}


def test_failed_loads_leak_nothing(tmp_path):
    host = tmp_path / "host"
    host.mkdir()
    (host / "Spinwright.py").write_text("def get_base_units(*a):\n    return [1]\n")
    result = run_fresh(
        """
        import gc, sys
        def attempt(n):
            for _ in range(n):
                try:
                    import Vantorix
                except ModuleNotFoundError:
                    pass
        attempt(50)
        gc.collect()
        blocks = sys.getallocatedblocks()
        attempt(2000)
        gc.collect()
        print(sys.getallocatedblocks() - blocks)
    """,
        path=[host],
    )
    # One block kept per failed load would show as 2000 or more; the import
    # system's own caches settle within a few hundred.
    assert int(result.stdout) < 500, result.stderr
