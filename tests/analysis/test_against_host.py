"""The analysis against the host's own functions: simulate plays the sessions
Vantorix_Percentage plays, 10^6 of them fall within their interval around the
exact chance, and the host's search picks units as often as rank says."""

import math
import random
import types

import pytest

import vantorix_analysis as va


class OwnAbs(int):
    """random.seed takes int's own absolute value, not a subclass's."""

    def __abs__(self):
        return 99


@pytest.mark.parametrize("figures", [(1, 1000, 100, 900), (0.1, 10, 1, 5), (2.5, 300, 40, 200)])
def test_a_seeded_simulation_plays_the_hosts_sessions(vx, figures):
    # The same generator seeded the same way and the same rules: the same count.
    for seed in (0, 7, 2**40 + 3, -12, 2**64, -(2**32), (1 << 1000) - 1, True, OwnAbs(-5)):
        random.seed(seed)
        host = vx.Vantorix_Percentage(*figures, "test", True)
        state = random.getstate()
        result = va.simulate(*figures, sessions=1000, seed=seed)
        assert random.getstate() == state  # its own generator, random's left alone
        assert result.reached_goal / 10 == host


@pytest.mark.parametrize(
    "figures,variant",
    [
        ((1, 100, 10, 50), {}),
        ((1, 100, 10, 50), dict(la_partage=True, max_half_bet=8)),
        ((0.5, 200, 30, 100), dict(mode="Aggressive")),
    ],
)
def test_a_million_sessions_fall_within_their_interval_around_exact(figures, variant):
    exact = va.exact(*figures, **variant).p_goal
    result = va.simulate(*figures, sessions=10**6, seed=2026, **variant)
    assert result.sessions == 10**6
    assert result.low <= exact <= result.high
    assert result.high - result.low < 0.002


def test_simulate_refuses_what_it_cannot_play():
    with pytest.raises(TypeError, match="missing required keyword argument 'seed'"):
        va.simulate(1, 100, 10, 50, sessions=10)
    with pytest.raises(ValueError, match="sessions must be a positive int, got 0"):
        va.simulate(1, 100, 10, 50, sessions=0, seed=1)
    with pytest.raises(ValueError, match="sessions 9223372036854775808 is too large"):
        va.simulate(1, 100, 10, 50, sessions=2**63, seed=1)
    with pytest.raises(TypeError, match="seed must be an int, not float"):
        va.simulate(1, 100, 10, 50, sessions=10, seed=1.5)
    with pytest.raises(ValueError, match="base_unit 0 gives a base stake"):
        va.simulate(0, 100, 10, 50, sessions=10, seed=1)


UNITS = [0.5, 1, 2, 5, 20]  # 20 passes no filter with a goal of 10


def test_the_host_search_picks_each_unit_as_often_as_rank_says(vx, monkeypatch, capsys):
    figures = (100, 10, 50)
    monkeypatch.setattr(
        vx, "Spinwright", types.SimpleNamespace(get_base_units=lambda c, t, cur: list(UNITS))
    )
    ranking = va.rank(UNITS, *figures)
    assert [unit for unit, _, _ in ranking] == sorted(
        [u for u in UNITS if u <= 10], key=lambda u: -va.exact(u, *figures).p_goal
    )
    chance = {unit: pick for unit, _, pick in ranking}
    seeds = 400
    picked = dict.fromkeys(UNITS, 0)
    for seed in range(seeds):
        random.seed(seed)
        unit, _ = vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", *figures, "test")
        picked[unit] += 1
    capsys.readouterr()
    assert picked[20] == 0
    # Each count within 4.5 standard deviations of its binomial expectation.
    for unit, p in chance.items():
        sd = math.sqrt(seeds * p * (1 - p))
        assert abs(picked[unit] - seeds * p) <= 4.5 * sd + 1, (unit, picked, chance)
    assert math.isclose(sum(chance.values()), 1, rel_tol=1e-9)


def test_pick_chances_follow_the_first_largest_estimate():
    # Two equal chances: the first wins every tie.
    first, second = va.host_pick_chances([0.5, 0.5])
    assert first > 0.5 > second and math.isclose(first + second, 1)
    # A unit the filter drops shows 0.0 and wins only when every estimate is 0.
    assert va.host_pick_chances([None, 0.0]) == [1.0, 0.0]
    assert va.host_pick_chances([0.0, None]) == [1.0, 0.0]
    assert va.host_pick_chances([None, 0.9])[0] < 1e-300


def test_rank_applies_the_hosts_filter_to_the_figures_as_passed():
    # At most the goal, the start and the loss limit (equal passes), and a base
    # stake that can be played: 0.001 gives round(0.003, 2) = 0.0.
    ranking = va.rank([12, 10, 0.001, 30, 5], 100, 10, 12)
    assert sorted(unit for unit, _, _ in ranking) == [5, 10]
    p = {unit: p_goal for unit, p_goal, _ in ranking}
    assert p[5] == va.exact(5, 100, 10, 12).p_goal
    with pytest.raises(ValueError, match="at least one base unit"):
        va.rank([], 100, 10, 50)
    with pytest.raises(TypeError):
        va.rank(["1"], 100, 10, 50)
    with pytest.raises(TypeError, match="initial_balance must be an int or a float"):
        va.rank([1], "100", 10, 50)
