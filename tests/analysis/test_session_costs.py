"""What a setting costs the player, against the plain-Python chain solved in
fractions: a session's result, its losses and gains, the rounding of its
payouts and Wald's identity over them; the exposure ladder; the chance from a
state of a session; a played session replayed; the units with their costs."""

import math
import random
from fractions import Fraction

import pytest
from hypothesis import given, reject
from hypothesis import strategies as st

import vantorix_analysis as va
from support.chain_model import Variant
from support.chain_model import exact as model_exact
from support.tracebacks import native_entry
from vantorix_analysis import _exact

VARIANTS = {
    "simulator rules": Variant(),
    "another mode": Variant(mode="Aggressive"),
    "la partage": Variant(la_partage=True),
    "table limit": Variant(max_half_bet=8),
}


def keywords(variant):
    return dict(mode=variant.mode, la_partage=variant.la_partage, max_half_bet=variant.max_half_bet)


def close(a, b, rel=1e-12, abs_tol=1e-13):
    return math.isclose(float(a), float(b), rel_tol=rel, abs_tol=abs_tol)


def model_costs(model, start, target):
    """The cost figures from the model's final balances, exactly."""
    finals = {b: p for b, p in model.final_balances.items() if p > 0}
    missed = {b: p for b, p in finals.items() if b < target}
    reached = {b: p for b, p in finals.items() if b >= target}

    def mean(part):
        total = sum(part.values(), Fraction(0))
        return (
            sum((p * (Fraction(b) - Fraction(start)) for b, p in part.items()), Fraction(0)) / total
        )

    return {
        "expected_result": model.expected_final_balance - Fraction(start),
        "mean_loss_when_missed": mean(missed) if missed else None,
        "mean_gain_when_reached": mean(reached) if reached else None,
        "worst_result": Fraction(min(finals)) - Fraction(start),
        "expected_rounding": model.expected_rounding,
    }


@pytest.mark.parametrize(
    "figures,variant",
    [
        ((1, 100, 10, 20), "simulator rules"),
        ((1, 100, 10, 20), "la partage"),
        ((1, 100, 10, 50), "table limit"),
        ((0.337, 10, 1, 3), "simulator rules"),  # stakes of 1.01: thirds of a cent rounded
        ((0.337, 10, 1, 3), "la partage"),
        ((0.34, 5, 1, 4), "another mode"),
        ((1, 100, 0, 50), "simulator rules"),  # the goal before any spin: never missed
        ((1, 100, 10, 2), "simulator rules"),  # no room for a stake: never reached
    ],
)
def test_what_a_session_costs_matches_the_chain_solved_in_fractions(figures, variant):
    v = VARIANTS[variant]
    model = model_exact(*figures, v)
    result = va.exact(*figures, **keywords(v))
    start, target = round(figures[1], 2), round(figures[1], 2) + round(figures[2], 2)
    for name, expected in model_costs(model, start, target).items():
        got = getattr(result, name)
        if expected is None:
            assert got is None, name
        else:
            assert close(got, expected), name


EDGE = {False: Fraction(1, 37), True: Fraction(2, 111)}


@given(
    unit=st.sampled_from([0.25, 0.337, 0.5, 1, 1.11, 2]),
    start=st.integers(20, 200),
    goal=st.integers(1, 30),
    loss=st.integers(1, 60),
    mode=st.sampled_from(["Conservative", "Aggressive"]),
    la_partage=st.booleans(),
    limit=st.sampled_from([None, 5, 17.5]),
)
def test_wald_identity_holds_in_every_variant(unit, start, goal, loss, mode, la_partage, limit):
    # A spin loses the edge of what it stakes, 1/37 (2/111 with la partage, the
    # half bet losing half on zero), and gains what rounding its payouts to cents
    # adds: so the expected result is -edge x staked + rounding, whatever the stops.
    try:
        r = va.exact(unit, start, goal, loss, mode=mode, la_partage=la_partage,
                     max_half_bet=limit, state_cap=300_000)  # fmt: skip
    except va.StateCapError:
        reject()
    predicted = -float(EDGE[la_partage]) * r.expected_staked + r.expected_rounding
    assert math.isclose(r.expected_result, predicted, rel_tol=1e-9, abs_tol=1e-10)
    # Every stake a multiple of three cents: every payout is exact.
    if round(3 * unit, 2) * 100 % 3 == 0 and unit in (0.25, 0.5, 1, 2):
        assert r.expected_rounding == 0.0


def test_the_sample_setting_costs_what_its_player_pays():
    r = va.exact(1, 1000, 100, 900)
    assert round(r.expected_result, 2) == -16.80
    assert round(r.expected_staked, 2) == 621.62
    assert round(r.mean_loss_when_missed, 2) == -622.55
    assert round(r.mean_gain_when_reached, 2) == 115.28
    assert r.worst_result == -900.0
    assert r.expected_rounding == 0.0
    # The old fields keep their places.
    assert r[:10] == tuple(getattr(r, f) for f in va.ExactResult.__match_args__[:10])


@pytest.mark.parametrize(
    "figures,variant",
    [
        ((1, 100, 10, 50), "simulator rules"),
        ((1, 100, 10, 50), "la partage"),
        ((1, 100, 10, 50), "another mode"),
        ((1, 100, 10, 50), "table limit"),  # half bets above 8 end it: 12 and more never laid
        ((0.337, 10, 1, 3), "simulator rules"),
    ],
)
def test_each_rung_of_the_exposure_ladder_is_the_chance_of_laying_it(figures, variant):
    v = VARIANTS[variant]
    ladder = va.exposure(*figures, **keywords(v))
    base = round(3 * figures[0], 2)
    stakes = [r.stake for r in ladder.rungs]
    assert stakes[0] == base and all(b == round(2 * a, 2) for a, b in zip(stakes, stakes[1:]))
    assert stakes[-1] <= figures[3] < round(2 * stakes[-1], 2)
    for rung in ladder.rungs:
        assert rung.half_bet == round(2 * rung.stake / 3, 2)
        model = model_exact(*figures, v, lay_limit=rung.stake)
        assert close(rung.p_reach, model.p_laid), rung
    assert ladder.p_table_limit == va.exact(*figures, **keywords(v)).p_table_limit
    reach = [r.p_reach for r in ladder.rungs]
    assert reach == sorted(reach, reverse=True)


def test_the_ladder_at_the_sample_setting():
    ladder = va.exposure(1, 1000, 100, 900)
    assert [r.stake for r in ladder.rungs] == [3, 6, 12, 24, 48, 96, 192, 384, 768]
    assert round(ladder.rungs[7].p_reach, 4) == 0.1859  # a stake of 384 in 18.59% of sessions
    assert ladder.rungs[0].p_reach == 1.0 and ladder.rungs[-1].p_reach == 0.0


@pytest.mark.parametrize(
    "figures,variant,state",
    [
        ((1, 100, 10, 50), "simulator rules", (97, 100, 6)),
        ((1, 100, 10, 50), "la partage", (91, 100, 12)),
        ((1, 100, 10, 50), "another mode", (104, 104, 3)),
        ((1, 100, 10, 50), "table limit", (79, 100, 24)),  # stopped there: the table limit
        ((0.337, 10, 1, 3), "simulator rules", (9.5, 10.2, 2.02)),
        ((1, 100, 10, 50), "simulator rules", (110, 110, 3)),  # the goal is already met
    ],
)
def test_the_chance_from_a_state_matches_the_chain_from_there(figures, variant, state):
    v = VARIANTS[variant]
    balance, high, stake = state
    got = va.chance_from(*figures, balance=balance, high=high, stake=stake, **keywords(v))
    model = model_exact(*figures, v, start=state)
    for name in ("p_goal", "p_loss_limit", "p_table_limit", "expected_final_balance"):
        assert close(getattr(got, name), getattr(model, name)), name


def test_the_chance_from_the_start_is_the_sessions_own():
    whole = va.exact(1, 1000, 100, 900)
    here = va.chance_from(1, 1000, 100, 900, balance=1000, high=1000, stake=3)
    assert here == whole


@pytest.mark.parametrize(
    "state,text",
    [
        ((1000, 1000, 0), "stake must be at least a cent, got 0"),
        ((1000, 1000, -3), "stake must be at least a cent, got -3"),
        ((1000, 1000, 0.001), "stake must be at least a cent, got 0.001"),
        ((1001, 1000, 3), "balance 1001 is above the high 1000"),
        ((990, 995, 3), "high 995 is below the start 1000.0"),
        ((-5, 1000, 3), "balance must not be negative, got -5"),
    ],
)
def test_a_state_no_session_can_be_in_is_refused_by_name(state, text):
    balance, high, stake = state
    with pytest.raises(ValueError, match=text) as caught:
        va.chance_from(1, 1000, 100, 900, balance=balance, high=high, stake=stake)
    assert native_entry(caught.value, "vantorix_analysis.chance_from")[0] == "arguments.cpp"
    with pytest.raises(TypeError, match="missing required keyword argument 'stake'"):
        va.chance_from(1, 1000, 100, 900, balance=1000, high=1000)


def played_balances(unit, start, goal, loss, seed, la_partage=False):
    """A session played with random spins by the model's rules: its balances as
    live play records them, and its states before each spin."""
    from support.chain_model import settle, stop

    rng = random.Random(seed)
    v = Variant(la_partage=la_partage)
    state = (start, start, round(3 * unit, 2))
    balances, states = [state[0]], [state]
    while stop(state, start, goal, loss, v) is None:
        number = rng.randint(0, 36)
        spin = (
            "zero"
            if number == 0
            else "other"
            if number > 18
            else "dozen"
            if number <= 12
            else "rest"
        )
        state = settle(state, spin, unit, v)
        balances.append(state[0])
        states.append(state)
    return balances, states


@pytest.mark.parametrize("seed,la_partage", [(1, False), (2, False), (3, True), (4, True)])
def test_a_played_session_replays_state_by_state_with_its_chances(seed, la_partage):
    balances, states = played_balances(1, 100, 10, 50, seed, la_partage)
    rows = va.replay(1, 100, 10, 50, balances, la_partage=la_partage)
    assert [(r.balance, r.high, r.stake) for r in rows] == [
        (float(b), float(h), float(s)) for b, h, s in states
    ]
    assert [r.spin for r in rows] == list(range(len(states)))
    for row in (rows[0], rows[len(rows) // 2], rows[-1]):
        here = va.chance_from(1, 100, 10, 50, balance=row.balance, high=row.high, stake=row.stake,
                              la_partage=la_partage)  # fmt: skip
        assert (row.p_goal, row.expected_final_balance) == (
            here.p_goal,
            here.expected_final_balance,
        )
    # The last state is the end: the goal reached or not.
    assert rows[-1].p_goal in (0.0, 1.0)
    assert rows[0].p_goal == va.exact(1, 100, 10, 50, la_partage=la_partage).p_goal


@pytest.mark.parametrize(
    "balances,text",
    [
        ([999], "balances[0] 999.0 is not the starting balance 1000.0"),
        (
            [1000, 998],
            "balances[1] 998.0 does not follow 1000.0 with a stake of 3.0: a spin leaves 997.0 "
            "(a miss), 1001.0 (the rest of the half) or 1004.0 (the dozen)",
        ),
        ([1000, 1004, 1008, 1012.5], "balances[3] 1012.5 does not follow 1008.0"),
        ([], "balances must hold at least the starting balance"),
        ([1000, "x"], "balances[1] must be an int or a float, not str"),
    ],
)
def test_a_list_the_rules_cannot_play_is_refused_at_its_first_misfit(balances, text):
    with pytest.raises((ValueError, TypeError)) as caught:
        va.replay(1, 1000, 100, 900, balances)
    assert str(caught.value).startswith(text)


def test_a_balance_after_the_session_stopped_is_refused():
    balances, _ = played_balances(1, 100, 10, 50, 1)
    with pytest.raises(
        ValueError, match=rf"balances\[{len(balances)}\] follows a balance at which"
    ):
        va.replay(1, 100, 10, 50, [*balances, balances[-1] - 3])


def test_ranked_units_come_with_what_they_cost():
    units = [0.5, 1, 2, 4, 2000]
    plain = va.rank(units, 1000, 100, 500)
    rows = va.rank(units, 1000, 100, 500, results=True)
    assert [(r.unit, r.p_goal, r.host_pick_chance) for r in rows] == plain
    for row in rows:
        assert row.result == va.exact(row.unit, 1000, 100, 500)
    assert isinstance(rows[0], va.UnitRow)
    with pytest.raises(TypeError, match="results must be True or False"):
        va.rank(units, 1000, 100, 500, results=1)
    with pytest.raises(ValueError):
        _exact.rank([], 1000, 100, 500, results=True)
