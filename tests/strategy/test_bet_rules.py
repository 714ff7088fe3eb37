"""The bet layout, rounding and stake progression, through get_ranges,
ceil_to_precision and sessions of the simulator with scripted spins."""

import types

import pytest

LOW = (list(range(1, 13)), list(range(13, 19)))
HIGH = (list(range(25, 37)), list(range(19, 25)))


class ScriptedRandom:
    """Stands in for the module's `random`: hands out the given spins in order."""

    def __init__(self, spins):
        self.spins = list(spins)
        self.calls = []

    def randint(self, a, b):
        self.calls.append((a, b))
        return self.spins.pop(0)


@pytest.fixture
def scripted(vx, monkeypatch):
    def install(spins):
        fake = ScriptedRandom(spins)
        monkeypatch.setattr(vx, "random", fake)
        return fake

    return install


@pytest.mark.parametrize(
    "option,expected",
    [
        ("low", LOW),
        ("high", HIGH),
        ("Low", None),
        ("FTW", None),
        ("", None),
        (None, None),
        (0, None),
        (["low"], None),
    ],
)
def test_get_ranges(vx, option, expected):
    assert vx.get_ranges(option) == expected


def test_get_ranges_gives_new_lists(vx):
    first = vx.get_ranges("low")
    first[0].append(99)
    assert vx.get_ranges("low") == LOW


@pytest.mark.parametrize(
    "value,precision,expected",
    [
        (7, 3, 9),
        (6, 3, 6),
        (1.5, 3, 3),
        (0.5, 0.3, 0.6),
        (2.5, 3 * 0.1, 2.7),
        (-1, 3, 0),
        (1.0, 3, 3),
        (0.5, 3 * 0.1, 0.6),
        (7 * 10**20, 3 * 10**20, 9 * 10**20),
    ],
)
def test_ceil_to_precision(vx, value, precision, expected):
    got = vx.ceil_to_precision(value, precision)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("precision", [0, 0.0, -0.0, False])
def test_ceil_to_precision_refuses_zero_precision(vx, precision):
    with pytest.raises(ValueError, match=r"^Precision must be non-zero\.$"):
        vx.ceil_to_precision(5, precision)


@pytest.mark.parametrize(
    "value,precision,error",
    [
        (float("inf"), 1, OverflowError),
        (float("nan"), 1, ValueError),
        ("5", 3, TypeError),
    ],
)
def test_ceil_to_precision_lets_arithmetic_errors_through(vx, value, precision, error):
    with pytest.raises(error):
        vx.ceil_to_precision(value, precision)


# Whole sessions with scripted spins: (figures, spins, verdict, spins drawn).
SESSIONS = [
    # goal <= 0: nothing is played
    ((1, 100, 0, 50), [], "yes"),
    ((1, 100, -5, 50), [], "yes"),
    # loss room below the base stake: nothing is played
    ((1, 100, 10, 2), [], "no"),
    # loss room equal to the base stake: exactly one spin
    ((1, 100, 3, 3), [5], "yes"),
    ((1, 100, 3, 3), [0], "no"),
    # 97 (stake 6), 91 (stake 12): 91 < 80 + 12 stops the session
    ((1, 100, 20, 20), [0, 0], "no"),
    # reaching the goal exactly counts
    ((1, 100, 4, 50), [5], "yes"),
    # 9.7, 9.1, 9.5 (recovery stake 0.6), 10.3, 10.7, 11.1
    ((0.1, 10, 1, 5), [0, 0, 15, 5, 5, 5], "yes"),
]


@pytest.mark.parametrize("figures,spins,verdict", SESSIONS)
def test_scripted_sessions(vx, scripted, figures, spins, verdict):
    fake = scripted(spins)
    assert vx.Vantorix_Simulator(*figures) == verdict
    assert fake.spins == [] and fake.calls == [(0, 36)] * len(spins)


def recorded_ceil(vx, monkeypatch):
    calls = []
    original = vx.ceil_to_precision

    def ceil(value, precision):
        calls.append((value, precision))
        return original(value, precision)

    monkeypatch.setattr(vx, "ceil_to_precision", ceil)
    return calls


def test_recovery_stake_uses_the_unrounded_precision(vx, scripted, monkeypatch):
    calls = recorded_ceil(vx, monkeypatch)
    scripted([0, 0, 15, 5, 5, 5])
    assert vx.Vantorix_Simulator(0.1, 10, 1, 5) == "yes"
    assert calls == [(0.5, 0.30000000000000004)]


def test_integer_amounts_turn_float_only_when_a_float_is_added(vx, scripted, monkeypatch):
    # 0 -> 97 (int), stake 6; 15 -> 97 - 6 + 8.0 = 99.0, below 100 but 99 + 8 > 100:
    # recovery stake ceil_to_precision(1.0, 3) = 3
    calls = recorded_ceil(vx, monkeypatch)
    scripted([0, 15, 5])
    assert vx.Vantorix_Simulator(1, 100, 3, 50) == "yes"  # 99.0 - 3 + 7.0 = 103.0
    assert calls == [(1.0, 3)] and type(calls[0][0]) is float


def test_inputs_are_rounded_to_cents_before_use(vx, scripted):
    scripted([5])
    # 100.004 plays as 100.0: one dozen hit brings 104.0, the goal of 4 exactly
    assert vx.Vantorix_Simulator(1, 100.004, 4.001, 3) == "yes"


@pytest.mark.parametrize(
    "figures,name",
    [
        ((0, 100, 10, 50), "base_unit 0 "),
        ((-1, 100, 10, 50), "base_unit -1 "),
        ((0.001, 100, 10, 50), "base_unit 0.001 "),
        ((float("nan"), 100, 10, 50), "base_unit nan "),
        ((1, 100, float("nan"), 50), "goal must be a finite number, got nan"),
        ((1, 100, float("inf"), 50), "goal must be a finite number, got inf"),
        ((1, 100, 10, float("inf")), "max_loss must be a finite number, got inf"),
        ((1, 100, 10, float("-inf")), "max_loss must be a finite number, got -inf"),
    ],
)
def test_unplayable_figures_are_refused_before_any_draw(vx, scripted, figures, name):
    fake = scripted([])
    for call in (
        lambda: vx.Vantorix_Simulator(*figures),
        lambda: vx.Vantorix_Percentage(*figures, "user", True),
    ):
        with pytest.raises(ValueError) as caught:
            call()
        assert name in str(caught.value)
    assert fake.calls == []


def test_non_numbers_fail_with_the_interpreters_error(vx, scripted):
    scripted([])
    with pytest.raises(TypeError):
        vx.Vantorix_Simulator(1, "100", 10, 50)
    with pytest.raises(TypeError):
        vx.Vantorix_Simulator(None, 100, 10, 50)


def test_draws_from_the_replaced_random_module(vx, monkeypatch):
    import random as real

    generator = real.Random(7)
    monkeypatch.setattr(vx, "random", types.SimpleNamespace(randint=generator.randint))
    state = real.getstate()
    vx.Vantorix_Simulator(1, 100, 10, 50)
    assert real.getstate() == state
