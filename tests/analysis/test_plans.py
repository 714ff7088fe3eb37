"""The strategy beside bold play and flat bets on the same table, against a
plain-Python model of the two plans solved in fractions; the yardsticks at the
sample setting; and Wald's identity for even-money bets."""

import math

import pytest

import vantorix_analysis as va
from support.plans_model import plan as model_plan

FIGURES = ("p_goal", "p_loss_limit", "expected_result", "expected_spins", "expected_staked")


@pytest.mark.parametrize(
    "figures,variant",
    [
        ((1, 100, 10, 20), {}),
        ((1, 100, 10, 20), {"max_half_bet": 4}),  # bold play capped: a walk of 4s
        ((1, 100, 10, 20), {"max_half_bet": 2}),  # flat bets' stake of 3 is over it
        # la partage: the refund of an odd stake rounds down (a 5-cent stake gets 2 back)
        ((0.01, 1, 0.13, 0.29), {"la_partage": True}),
        ((0.01, 1, 0.13, 0.29), {"la_partage": True, "max_half_bet": 0.05}),
        ((0.05, 2, 0.3, 0.41), {"la_partage": True}),
        ((0.337, 10, 1, 3), {}),
        ((0.1, 5, 1.37, 2.21), {}),
        ((1, 100, 0, 20), {}),  # the goal before any spin
        ((1, 100, 10, 2), {}),  # no room for the base stake
    ],
)
def test_bold_play_and_flat_bets_match_the_plans_solved_in_fractions(figures, variant):
    rows = {row.plan: row for row in va.plans(*figures, **variant)}
    assert list(rows) == ["Vantorix", "bold play", "flat bets"]
    for name in ("bold play", "flat bets"):
        model = model_plan(name, *figures, **variant)
        for figure in FIGURES:
            got, expected = getattr(rows[name], figure), model[figure]
            assert math.isclose(got, expected, rel_tol=1e-12, abs_tol=1e-12), (name, figure)
    strategy = va.exact(*figures, **variant)
    assert tuple(rows["Vantorix"]) == (
        "Vantorix", strategy.p_goal, strategy.p_loss_limit, strategy.expected_result,
        strategy.expected_spins, strategy.expected_staked,
    )  # fmt: skip


def test_the_yardsticks_at_the_sample_setting():
    rows = {row.plan: row for row in va.plans(1, 1000, 100, 900)}
    bold, flat = rows["bold play"], rows["flat bets"]
    assert (round(bold.p_goal, 4), round(bold.expected_result, 2)) == (0.8898, -10.24)
    assert round(bold.expected_spins, 2) == 2.04
    assert (round(flat.p_goal, 4), round(flat.expected_result, 2)) == (0.1591, -740.59)
    # No plan on even-money chances passes bold play without a table limit.
    assert rows["Vantorix"].p_goal < bold.p_goal < 0.9


@pytest.mark.parametrize("figures", [(1, 1000, 100, 900), (0.5, 300, 40, 200), (2, 500, 60, 55)])
@pytest.mark.parametrize("max_half_bet", [None, 30])
def test_an_even_money_bet_loses_a_37th_of_what_it_stakes(figures, max_half_bet):
    # Payouts in whole cents: the expected result is exactly -staked / 37.
    for row in va.plans(*figures, max_half_bet=max_half_bet)[1:]:
        assert math.isclose(
            row.expected_result, -row.expected_staked / 37, rel_tol=1e-9, abs_tol=1e-9
        )
        assert math.isclose(row.p_goal + row.p_loss_limit, 1.0, rel_tol=1e-12) or max_half_bet


def test_plans_refuse_what_exact_refuses():
    for args, keywords in [((0, 1000, 100, 900), {}), ((1, 1000, 100, -1), {}),
                           ((1, 1000, 100, 900), {"mode": "Agressive"})]:  # fmt: skip
        with pytest.raises(ValueError) as plans_error:
            va.plans(*args, **keywords)
        with pytest.raises(ValueError) as exact_error:
            va.exact(*args, **keywords)
        assert str(plans_error.value) == str(exact_error.value)
