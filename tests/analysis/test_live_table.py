"""Each variant of the exact chain against live sessions of Vantorix_Strategy on
the stand-in's simulated table: the table's own books decide whether the goal was
reached. The layouts "low", "high", "FTW" and the switch cover the same counts of
numbers, so they give the same chances."""

import math
import random

import pytest

import vantorix_analysis as va
from support.stand_in import load_stand_in

SESSIONS = 700
FIGURES = (1, 100, 10, 50)  # base unit, balance, goal, loss limit
NARROW = [2, 4, 6, 8, 12, 15, 8]  # a half bet above 8 ends the session


@pytest.fixture(scope="module")
def stand_in():
    spinwright = load_stand_in("analysis_standin_spinwright", "Spinwright.py")
    clock = load_stand_in("analysis_standin_clock", "virtual_clock.py")
    # The table is the stand-in's; its records and e-mail are not needed here.
    spinwright.save_balance = lambda values: None
    spinwright.save_data = lambda record: None
    spinwright.send_email = lambda *args, **kwargs: None
    return spinwright, clock.VirtualClock


def play(vx, stand_in, monkeypatch, table_name, choices, limits):
    """Sessions on fresh tables, one wheel seed each; the balances the tables hold."""
    spinwright, VirtualClock = stand_in
    monkeypatch.setattr(vx, "Spinwright", spinwright)
    random.seed(1)  # the half "FTW" picks after a first zero
    finals = []
    for seed in range(SESSIONS):
        clock = VirtualClock(start=0)
        table = spinwright.open_table(
            "C", table_name, balance=FIGURES[1], seed=seed, clock=clock, limits=limits
        )
        monkeypatch.setattr(vx, "time", clock)
        vx.Vantorix_Strategy(
            "C", table_name, "EUR", *FIGURES, list(choices), "me@mail.test", "v", False
        )
        assert not table.refused
        finals.append(table.ledger / 100)
    return finals


@pytest.mark.parametrize(
    "table,choices,limits,variant",
    [
        ("T", ["low", "No", "Conservative"], None, {}),
        ("T", ["high", "No", "Conservative"], None, {}),
        ("T", ["FTW", "", "Conservative"], None, {}),
        ("T", ["low", "Yes", "Conservative"], None, {}),
        ("T", ["low", "No", "Aggressive"], None, dict(mode="Aggressive")),
        ("French Roulette", ["high", "Yes", "Conservative"], None, dict(la_partage=True)),
        ("T", ["low", "No", "Conservative"], NARROW, dict(max_half_bet=8)),
    ],
    ids=["low", "high", "FTW", "switch", "another mode", "la partage", "table limit"],
)
def test_live_sessions_on_the_table_agree_with_the_exact_chain(
    vx, stand_in, monkeypatch, table, choices, limits, variant
):
    exact = va.exact(*FIGURES, **variant)
    finals = play(vx, stand_in, monkeypatch, table, choices, limits)
    target = FIGURES[1] + FIGURES[2]
    reached = sum(final >= target for final in finals) / SESSIONS
    sd = math.sqrt(exact.p_goal * (1 - exact.p_goal) / SESSIONS)
    assert abs(reached - exact.p_goal) <= 4 * sd, (reached, exact.p_goal)
    # The mean final balance against the exact one, by the exact spread.
    mean = exact.expected_final_balance
    spread = math.sqrt(sum(p * (b - mean) ** 2 for b, p in exact.final_balance_distribution))
    assert abs(sum(finals) / SESSIONS - mean) <= 4 * spread / math.sqrt(SESSIONS)
    # Every final balance a table held is one the chain can end on.
    ends = {round(b, 2) for b, _ in exact.final_balance_distribution}
    assert set(finals) <= ends
