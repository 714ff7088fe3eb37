"""The state cap: a setting far past it is refused before the long solve, one
within it never is, and a ranking shows a unit past it as such."""

import pytest
from hypothesis import example, given
from hypothesis import strategies as st

import vantorix_analysis as va


def test_a_setting_far_past_the_cap_is_refused_before_the_long_solve():
    # The solve tells its progress by the high it has reached; a refusal that
    # came from the solve itself would have told fractions past its first group.
    seen = []
    with pytest.raises(
        va.StateCapError, match=f"more than {va._exact.DEFAULT_STATE_CAP} states"
    ) as caught:
        va.exact(0.333, 1000, 100, 900, progress=seen.append)
    assert set(seen) <= {0.0}
    assert isinstance(caught.value, ValueError)
    assert "simulate()" in str(caught.value) and "larger state_cap" in str(caught.value)


@pytest.mark.parametrize(
    "figures,keywords",
    [
        ((1, 1000, 100, 900), {}),
        ((1, 1000, 1000, 900), {}),
        ((0.01, 10000, 0.01, 9000), {}),  # nearly every state in the first group
        ((1, 1000, 100, 900), {"mode": "Aggressive", "la_partage": True}),
        ((0.5, 1000, 100, 900), {"max_half_bet": 40}),
    ],
)
def test_a_setting_at_the_cap_solves_and_one_state_more_is_refused(figures, keywords):
    states = va.exact(*figures, **keywords).states
    assert va.exact(*figures, state_cap=states, **keywords).states == states
    with pytest.raises(va.StateCapError, match=f"more than {states - 1} states"):
        va.exact(*figures, state_cap=states - 1, **keywords)


@given(
    unit=st.sampled_from([0.1, 0.5, 1, 1.5, 2, 5]),
    balance=st.integers(0, 200),
    goal=st.integers(0, 40),
    loss=st.integers(0, 200),
    mode=st.sampled_from(["Conservative", "Aggressive"]),
    la_partage=st.booleans(),
    max_half_bet=st.none() | st.integers(0, 60),
)
@example(unit=0.1, balance=200, goal=40, loss=200, mode="Conservative", la_partage=True,
         max_half_bet=None)  # fmt: skip
def test_no_setting_within_the_cap_is_refused(
    unit, balance, goal, loss, mode, la_partage, max_half_bet
):
    variant = dict(mode=mode, la_partage=la_partage, max_half_bet=max_half_bet)
    states = va.exact(unit, balance, goal, loss, **variant).states
    assert va.exact(unit, balance, goal, loss, state_cap=states, **variant).states == states


def test_a_unit_past_the_cap_is_a_row_of_its_own_in_a_ranking():
    # 0.5 reaches 205,652 states here, 1 and 2 far fewer; 3000 fails the host's filter.
    ranking = va.rank([0.5, 1, 3000, 2], 1000, 100, 900, state_cap=100_000)
    assert ranking == [
        (2, va.exact(2, 1000, 100, 900).p_goal, None),
        (1, va.exact(1, 1000, 100, 900).p_goal, None),
        (0.5, None, None),
    ]
    # With every unit solved, the pick chances are there again.
    assert all(pick is not None for _, _, pick in va.rank([1, 2], 1000, 100, 900))
