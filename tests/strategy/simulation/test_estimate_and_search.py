"""The simulator, the goal estimate and the base unit search against the
plain-Python model, and their printed lines, ties, filter and errors."""

import contextlib
import random
import types

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from support import model

PROBABILITY_LINE = "Please wait while calculating the probability ...\n"
OPTIMAL_LINE = "Please wait while calculating the optimal base unit ...\n"

# Amounts that exercise the number rules: ints, whole floats, cents, values whose
# products carry binary noise, and figures at and around the base stake.
BASE_UNITS = [1, 2, 5, 1.0, 0.1, 0.2, 0.3, 0.7, 0.05, 0.01, 0.35, 1.5, 2.5, 3.33]
BALANCES = [100, 1000, 10, 55, 100.0, 50.55, 99.99, 12.345, 0.1 * 30]
LIMITS = [0, 1, 3, 5, 10, 50, 100, 0.3, 0.6, 2.99, 3.0, 3.01, 9.99, 10.5, 25.25, 0.1 + 0.2, -1]


# The module takes its fast path with its own bindings; an equivalent
# stand-in for `random` makes it take the generic path on the same draws.
PATHS = ["fast", "generic"]


@contextlib.contextmanager
def path(vx, name):
    with pytest.MonkeyPatch.context() as m:
        if name == "generic":
            m.setattr(vx, "random", types.SimpleNamespace(randint=random.randint))
        yield


def same_run(seed, module_call, model_call, vx=None, path_name="fast"):
    random.seed(seed)
    with path(vx, path_name):
        got = module_call()
    got_state = random.getstate()
    random.seed(seed)
    expected = model_call()
    assert got == expected and type(got) is type(expected)
    assert got_state == random.getstate()
    return got


@pytest.mark.parametrize("path_name", PATHS)
@settings(max_examples=300)
@given(
    seed=st.integers(0, 2**32),
    base_unit=st.sampled_from(BASE_UNITS),
    initial_balance=st.sampled_from(BALANCES),
    goal=st.sampled_from(LIMITS),
    max_loss=st.sampled_from(LIMITS),
)
def test_simulator_matches_model(vx, path_name, seed, base_unit, initial_balance, goal, max_loss):
    figures = (base_unit, initial_balance, goal, max_loss)
    same_run(
        seed,
        lambda: [vx.Vantorix_Simulator(*figures) for _ in range(20)],
        lambda: [model.simulate(*figures) for _ in range(20)],
        vx,
        path_name,
    )


@settings(max_examples=200)
@given(
    spins=st.lists(st.integers(0, 36), max_size=60),
    seed=st.integers(0, 1000),
    base_unit=st.sampled_from(BASE_UNITS),
    goal=st.sampled_from(LIMITS),
    max_loss=st.sampled_from(LIMITS),
)
def test_scripted_spins_match_model(vx, spins, seed, base_unit, goal, max_loss):
    def spin_source():
        queue = list(spins)
        rest = random.Random(seed)
        return lambda a, b: queue.pop(0) if queue else rest.randint(a, b)

    with pytest.MonkeyPatch.context() as m:
        m.setattr(vx, "random", types.SimpleNamespace(randint=spin_source()))
        got = vx.Vantorix_Simulator(base_unit, 100, goal, max_loss)
    assert got == model.simulate(base_unit, 100, goal, max_loss, spin_source())


@pytest.mark.parametrize("path_name", PATHS)
@pytest.mark.parametrize(
    "figures",
    [
        (1, 100, 10, 50),
        (0.1, 10, 1, 5),
        (5, 1000, 200, 500),
        (0.3, 50.55, 3.01, 9.99),
        (1, 100, 0, 50),
        (1, 100, 10, 2),
        (2.5, 100.0, 7.5, 7.5),
        (0.07, 33.33, 4.44, 12.12),
    ],
)
def test_percentage_matches_model(vx, path_name, figures):
    got = same_run(
        11,
        lambda: vx.Vantorix_Percentage(*figures, "user", True),
        lambda: model.percentage(*figures),
        vx,
        path_name,
    )
    assert 0.0 <= got <= 100.0


@settings(max_examples=40)
@given(
    seed=st.integers(0, 2**32),
    base_unit=st.sampled_from(BASE_UNITS),
    initial_balance=st.sampled_from(BALANCES),
    goal=st.sampled_from(LIMITS),
    max_loss=st.sampled_from(LIMITS),
)
def test_native_estimate_matches_model_on_many_seeds(
    vx, seed, base_unit, initial_balance, goal, max_loss
):
    figures = (base_unit, initial_balance, goal, max_loss)
    same_run(
        seed,
        lambda: vx.Vantorix_Percentage(*figures, "user", True),
        lambda: model.percentage(*figures),
    )


@pytest.mark.parametrize(
    "candidates,figures",
    [
        ([0.1, 0.2, 0.5, 1, 2, 5, 10, 25], (200, 20, 100)),
        ([1, 2, 5], (100, 4, 50)),
        ([0.5, 0.001, 1.0], (50, 5, 20)),
        ((3, 1, 2), (30, 6, 9)),
    ],
)
@pytest.mark.parametrize("path_name", PATHS)
def test_search_matches_model(vx, monkeypatch, path_name, candidates, figures):
    host = types.SimpleNamespace(get_base_units=lambda c, t, cur: candidates)
    monkeypatch.setattr(vx, "Spinwright", host)
    got = same_run(
        5,
        lambda: vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", *figures, "u"),
        lambda: model.optimal_base_unit(candidates, *figures),
        vx,
        path_name,
    )
    assert got[0] is candidates[list(candidates).index(got[0])]


@pytest.mark.parametrize(
    "already_checked,printed",
    [
        (False, PROBABILITY_LINE),
        (None, PROBABILITY_LINE),
        (0, PROBABILITY_LINE),
        ("", PROBABILITY_LINE),
        (True, ""),
        ("yes", ""),
        (1, ""),
    ],
)
def test_percentage_progress_line(vx, capsys, already_checked, printed):
    assert vx.Vantorix_Percentage(1, 100, 10, 50, "user", already_checked) >= 0.0
    assert capsys.readouterr().out == printed


@pytest.mark.parametrize("figures,expected", [((1, 100, 0, 50), 100.0), ((1, 100, 10, 2), 0.0)])
def test_percentage_is_a_float_at_both_ends(vx, figures, expected):
    got = vx.Vantorix_Percentage(*figures, None, True)
    assert got == expected and type(got) is float


def test_percentage_calls_the_namespace_simulator(vx, monkeypatch):
    verdicts = iter(["yes", "no", "yes", 1, "YES"] * 200)
    calls = []

    def simulator(*args):
        calls.append(args)
        return next(verdicts)

    monkeypatch.setattr(vx, "Vantorix_Simulator", simulator)
    assert vx.Vantorix_Percentage(1, 100, 10, 50, "user", True) == 40.0
    assert calls == [(1, 100, 10, 50)] * 1000


@pytest.fixture
def host(vx, monkeypatch):
    def install(candidates):
        fake = types.SimpleNamespace(calls=[])

        def get_base_units(*args):
            fake.calls.append(args)
            return candidates

        fake.get_base_units = get_base_units
        monkeypatch.setattr(vx, "Spinwright", fake)
        return fake

    return install


@pytest.fixture
def estimates(vx, monkeypatch):
    """Replaces the estimate with a table of percentages by base unit."""

    def install(table):
        calls = []

        def percentage(*args):
            calls.append(args)
            return table[args[0]]

        monkeypatch.setattr(vx, "Vantorix_Percentage", percentage)
        return calls

    return install


@pytest.mark.parametrize(
    "candidates,table,figures,expected,estimated",
    [
        # 5 is above the goal: 0.0, never simulated; a tie goes to the first
        ([1, 2, 5], {1: 30.0, 2: 30.0}, (100, 4, 50), (1, 30.0), [1, 2]),
        ([1, 2, 5], {1: 30.0, 2: 31.5}, (100, 4, 50), (2, 31.5), [1, 2]),
        # a candidate equal to a figure passes the filter
        ([4, 100, 50], {4: 1.0, 100: 2.0, 50: 3.0}, (4, 4, 4), (4, 1.0), [4]),
        ([10], {10: 5.0}, (10, 10, 10), (10, 5.0), [10]),
        # every candidate above the goal: the first one, 0.0
        ([5, 6], {}, (100, 4, 50), (5, 0.0), []),
        # a filtered candidate standing first among equal 0.0 entries wins
        ([9, 1, 2], {1: 0.0, 2: 0.0}, (100, 4, 50), (9, 0.0), [1, 2]),
        # unplayable candidates fail the filter
        ([0, -1, 0.001, 1], {1: 7.0}, (100, 4, 50), (1, 7.0), [1]),
    ],
)
def test_search_filter_and_ties(
    vx, capsys, host, estimates, candidates, table, figures, expected, estimated
):
    fake = host(candidates)
    calls = estimates(table)
    assert vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", *figures, "user") == expected
    assert [c[0] for c in calls] == estimated
    assert all(c[1:] == (*figures, "user", True) for c in calls)
    assert fake.calls == [("c", "t", "EUR")]
    assert capsys.readouterr().out == OPTIMAL_LINE


def test_search_returns_the_hosts_own_object(vx, host):
    unit = 1.0
    host([unit])
    best, _ = vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")
    assert best is unit


def test_search_with_infinite_limits_treats_candidates_as_failing(vx, host, estimates):
    host([1, 2])
    calls = estimates({})
    assert vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, float("inf"), 50, "u") == (1, 0.0)
    assert calls == []


def test_search_prints_one_line_and_estimates_print_nothing(vx, capsys, host):
    host([1, 2])
    vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")
    assert capsys.readouterr().out == OPTIMAL_LINE


@pytest.mark.parametrize(
    "candidates,error",
    [
        ([], ValueError),
        (iter([1, 2]), TypeError),
        (["a"], TypeError),
        (None, TypeError),
    ],
)
def test_search_failures(vx, host, candidates, error):
    host(candidates)
    with pytest.raises(error) as caught:
        vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")
    assert "Vantorix.Vantorix_Optimal_Base_Unit" in [e.name for e in caught.traceback]


def test_host_failure_passes_through(vx, monkeypatch):
    class HostDown(Exception):
        pass

    def fail(*args):
        raise HostDown("table offline")

    monkeypatch.setattr(vx, "Spinwright", types.SimpleNamespace(get_base_units=fail))
    with pytest.raises(HostDown, match="table offline"):
        vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")
