"""The frontier against exact() of every pair, over the variants; its refusals,
progress and interrupts; and the ceiling no setting passes."""

import itertools
import math
import signal
import subprocess
import sys

import pytest
from hypothesis import given, reject
from hypothesis import strategies as st

import vantorix_analysis as va
from support.tracebacks import native_entry

FIGURES = ("p_goal", "p_loss_limit", "p_table_limit", "expected_spins", "expected_staked")
VARIANTS = [
    {},
    {"mode": "Aggressive"},
    {"la_partage": True},
    {"max_half_bet": 6},
    {"max_half_bet": 2.5, "la_partage": True, "mode": "Aggressive"},
]
# Base units whose stakes pay whole cents, and ones whose payouts round (a 0.02
# stake's dozen pays round(0.0467, 2) = 0.05: above the fair payout).
UNITS = [0.05, 0.1, 0.25, 0.5, 1, 1.5, 2, 0.0067, 0.0167, 0.37]


def amounts(cents_high):
    """Amounts as a user passes them: ints, floats in cents, and floats between cents."""
    return st.one_of(
        st.integers(0, cents_high // 100),
        st.integers(0, cents_high).map(lambda c: c / 100),
        st.integers(0, 10 * cents_high).map(lambda m: m / 1000),
    )


def ascending(values):
    """Strictly ascending, the first of equal values kept."""
    out = []
    for v in sorted(values, key=float):
        if not out or v > out[-1]:
            out.append(v)
    return out


SMALL_CAP = 300_000


@st.composite
def settings(draw):
    return dict(
        base_unit=draw(st.sampled_from(UNITS)),
        initial_balance=draw(st.sampled_from([0, 100, 55.55, 7.5])),
        variant=draw(st.sampled_from(VARIANTS)),
    )


@given(
    settings(),
    st.lists(amounts(3000), min_size=1, max_size=4),
    st.lists(amounts(4000), min_size=1, max_size=3),
)
def test_every_cell_is_exact_of_its_pair(setting, goals, losses):
    goals, losses = ascending(goals), ascending(losses)
    unit, start, variant = setting["base_unit"], setting["initial_balance"], setting["variant"]
    try:
        rows = va.frontier(unit, start, goals, losses, state_cap=SMALL_CAP, **variant)
    except ValueError as error:
        if "state_cap" in str(error):
            reject()
        raise
    assert [(row.goal, row.max_loss) for row in rows] == [(g, m) for m in losses for g in goals]
    for row, (goal, loss) in zip(rows, [(g, m) for m in losses for g in goals]):
        assert row.goal is goal and row.max_loss is loss
        one = va.exact(unit, start, goal, loss, **variant)
        for name in FIGURES:
            assert math.isclose(
                getattr(row, name), getattr(one, name), rel_tol=1e-12, abs_tol=1e-12
            )
        assert math.isclose(
            row.expected_result,
            one.expected_final_balance - round(start, 2),
            rel_tol=1e-12,
            abs_tol=1e-9,
        )
        assert row.ceiling == one.ceiling


@pytest.mark.parametrize(
    "base_unit,goals,losses,variant",
    [
        # a loss limit below the base stake of 3: the loss test stops every session at once
        (1, [0, 10, 100], [2, 3, 50], {}),
        # goals past where any session ends: none of them is ever reached
        (2, [5, 1000, 2000], [20], {"max_half_bet": 8}),
        # goals between cents, rounded as the session rounds them
        (0.5, [10.004, 10.006, 33.333], [40.5, 41], {"la_partage": True}),
    ],
)
def test_the_corner_cells_match_exact(base_unit, goals, losses, variant):
    rows = va.frontier(base_unit, 100, goals, losses, **variant)
    for row in rows:
        one = va.exact(base_unit, 100, row.goal, row.max_loss, **variant)
        for name in FIGURES:
            assert getattr(row, name) == getattr(one, name), (row.goal, row.max_loss, name)


@pytest.mark.parametrize(
    "args,error,text",
    [
        ((1, 1000, [], [900]), ValueError, "goals must hold at least one amount"),
        ((1, 1000, [100], ()), ValueError, "losses must hold at least one amount"),
        (
            (1, 1000, [100, 50], [900]),
            ValueError,
            "goals must be in ascending order, each above the last: goals[1] 50 follows 100",
        ),
        ((1, 1000, [50, 50.0], [900]), ValueError, "goals[1] 50.0 follows 50"),
        ((1, 1000, [100], [900, 100]), ValueError, "losses[1] 100 follows 900"),
        ((1, 1000, 100, [900]), TypeError, "goals must be an iterable of amounts, not int"),
        ((1, 1000, [100, "x"], [900]), TypeError, "goals[1] must be an int or a float, not str"),
        ((1, 1000, [100], [float("nan")]), ValueError, "losses[0] must be a finite number"),
        ((1, 1000, [2**40], [900]), ValueError, "goals[0] 1099511627776 is outside the range"),
        ((0, 1000, [100], [900]), ValueError, "base_unit 0 gives a base stake"),
        ((1, "1000", [100], [900]), TypeError, "initial_balance must be an int or a float"),
        # Every amount is checked, not only the largest goal and the smallest loss limit.
        ((1, 1000, [-5, 10], [100]), ValueError, "goals[0] must not be negative, got -5"),
        # Sizes, refused before anything is built: an endless iterable, a range of a
        # trillion, and a grid whose rows would not fit.
        (
            (1, 1000, itertools.count(1), [100]),
            ValueError,
            "goals holds more than 250000 amounts, the most cells a frontier computes at once",
        ),
        ((1, 1000, [100], range(1, 10**12)), ValueError, "losses holds more than 250000"),
        (
            (1, 1000, range(1, 2001), range(1, 1001)),
            ValueError,
            "the frontier of 2000 goals by 1000 loss limits has 2000000 cells, more than the "
            "250000 it computes at once: with 2000 goals at most 125 loss limits fit",
        ),
    ],
)
def test_bad_grids_are_refused_by_name(args, error, text):
    with pytest.raises(error) as caught:
        va.frontier(*args)
    assert text in str(caught.value)
    # Noticed where the arguments are checked.
    assert native_entry(caught.value, "vantorix_analysis.frontier")[0] == "arguments.cpp"


def test_a_grid_past_the_cap_is_refused_before_any_solve_pointing_to_what_fits():
    # Counted from below, the loss limits 100 to 500 may fit in 2 million states and
    # 600 does not. The first solve alone (1.3 million states) would be told to the
    # callback: it hears nothing, so no solve ran.
    grid = (0.5, 1000, [100, 1000], [100, 300, 500, 600, 900])
    seen = []
    with pytest.raises(ValueError) as caught:
        va.frontier(*grid, state_cap=2_000_000, progress=seen.append)
    assert str(caught.value) == (
        "the frontier's solves reach more than 2000000 states (state_cap) in all; at the goal "
        "1000 at most the loss limits up to 500 can fit, by a count from below: pass fewer or "
        "smaller loss limits or goals, or a larger state_cap"
    )
    assert seen == []
    # Within the cap by the count, past it by the solves: refused once they pass it,
    # pointing to the loss limits solved within it, which then solve.
    with pytest.raises(ValueError, match="the loss limits up to 300 fit"):
        va.frontier(*grid, state_cap=4_000_000, progress=seen.append)
    assert seen
    assert len(va.frontier(*grid[:3], [100, 300], state_cap=4_000_000)) == 4
    with pytest.raises(ValueError, match="the loss limit 900 alone reaches more at the goal 100"):
        va.frontier(1, 1000, [25, 100], [900, 950], state_cap=1000)
    exact_states = va.exact(1, 1000, 100, 900).states
    with pytest.raises(ValueError, match="state_cap"):
        va.frontier(1, 1000, [25, 100], [900], state_cap=exact_states - 1)
    assert len(va.frontier(1, 1000, [25, 100], [900], state_cap=exact_states)) == 2


def test_a_long_frontier_reports_its_progress_and_stops_when_the_callback_fails():
    seen = []
    va.frontier(1, 1000, [500, 1000], [450, 900], progress=seen.append)
    assert seen and seen[-1] == 1.0 and seen == sorted(seen)
    assert any(0 < done < 1 for done in seen)

    def fail(done):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        va.frontier(1, 1000, [500, 1000], [450, 900], progress=fail)


CTRL_C = """
import signal, sys
import vantorix_analysis as va

# A shell's background job starts with SIGINT ignored: the child hears it all the same.
signal.signal(signal.SIGINT, signal.default_int_handler)

def started(done):
    print("started", flush=True)
    started.told = True

# Billions of states: no machine ends these solves before the interrupt.
va.frontier(0.01, 10000, [0.01, 5000], [9000], state_cap=2**62, progress=started)
"""


def test_ctrl_c_stops_a_frontier_once_it_has_started():
    child = subprocess.Popen(
        [sys.executable, "-c", CTRL_C], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        _, err = child.communicate(timeout=60)
    finally:
        child.kill()
    assert "KeyboardInterrupt" in err
    assert child.returncode != 0


@given(
    st.sampled_from(UNITS),
    amounts(3000),
    amounts(4000),
    st.sampled_from(VARIANTS),
)
def test_no_setting_passes_its_ceiling(base_unit, goal, max_loss, variant):
    try:
        one = va.exact(base_unit, 100, goal, max_loss, state_cap=SMALL_CAP, **variant)
    except ValueError as error:
        if "state_cap" in str(error):
            reject()
        raise
    g, loss = round(goal, 2), round(max_loss, 2)
    assert one.ceiling == (1.0 if g <= 0 else 0.0 if loss <= 0 else loss / (g + loss))
    assert one.p_goal <= one.ceiling + 1e-12
    # The ceiling's reason, in the session's own figures: a reached goal gains at
    # least g and any other end loses at most the loss limit, so a game that is
    # at most fair on average keeps p g - (1 - p) loss at or below 0.
    if g > 0:
        gained = one.expected_final_balance - 100
        assert one.p_goal * g - (1 - one.p_goal) * loss <= gained + 1e-9


def test_the_ceiling_of_the_issues_setting():
    one = va.exact(1, 1000, 100, 900)
    assert one.ceiling == 0.9
    assert round(one.p_goal, 4) == 0.8210
    assert one.ceiling == va.frontier(1, 1000, [100], [900])[0].ceiling
