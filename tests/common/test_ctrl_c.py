"""Every long call of the three modules answers Ctrl-C: run in a fresh
interpreter, sent SIGINT once it is under way, it raises KeyboardInterrupt out
of the call well before a limit that each of them used to overrun (minutes, or
for ever). The latencies themselves are what bench/interrupt_latency.py
prints."""

import pytest

from support.interrupts import interrupt_once_started

# name: (setup, call, the traceback entry the interrupt must come out of, how
# the child knows the call has started)
CASES = {
    "simulate, one session that never ends": (
        "",
        "va.simulate(0.01, 2**36, 2**36, 2**36, sessions=1, seed=1, progress=told)",
        "vantorix_analysis.simulate",
        "callback",
    ),
    "exact, the first group of a setting past the cap": (
        "",
        "va.exact(0.01, 1000000, 0.01, 900000, progress=told)",
        "vantorix_analysis.exact",
        "callback",
    ),
    "frontier, a loss limit past the cap": (
        "",
        "va.frontier(0.01, 1000000, [0.01], [900000], progress=told)",
        "vantorix_analysis.frontier",
        "callback",
    ),
    "series, a session past the cap": (
        "",
        "va.series(0.25, 1000000, 0.25, 900000, 20, progress=told)",
        "vantorix_analysis.exact",
        "callback",
    ),
    # Transforms of millions of points, in steps that hear Ctrl-C between them.
    "series with a bankroll, in the steps of its lattice": (
        "",
        "va.series(1, 1000, 100, 900, 50_000, bankroll=1000, progress=told)",
        ("vantorix_analysis/", "numpy/"),
        "callback",
    ),
    "series without a bankroll, in its one long transform": (
        "",
        "va.series(1, 1000, 100, 900, 10_000, bankroll=float('inf'), progress=told)",
        ("vantorix_analysis/", "numpy/"),
        "callback",
    ),
    # The solves of what a setting costs, each past a long first group.
    "plans, a strategy's solve past the cap": (
        "",
        "va.plans(0.01, 1000000, 0.01, 900000, progress=told)",
        "vantorix_analysis.plans",
        "callback",
    ),
    "exposure, its first rung's solve": (
        "",
        "va.exposure(0.01, 1000000, 0.01, 900000, progress=told)",
        "vantorix_analysis.exposure",
        "callback",
    ),
    "chance_from a state of a large setting": (
        "",
        "va.chance_from(0.01, 1000000, 0.01, 900000, balance=999000, high=1000000, stake=0.03, "
        "progress=told)",
        "vantorix_analysis.chance_from",
        "callback",
    ),
    "replay of a large setting": (
        "",
        "va.replay(0.01, 1000000, 0.01, 900000, [1000000, 999999.97], progress=told)",
        "vantorix_analysis.replay",
        "callback",
    ),
    "bankroll_for, its halvings of the lattice": (
        "",
        "va.bankroll_for(1, 1000, 100, 900, 3000, progress=told)",
        ("vantorix_analysis/", "numpy/"),
        "callback",
    ),
    "host_pick_chances of 200,000 chances": (
        """
        class Last:
            def __float__(self):
                told()
                return 0.5

        chances = [i / 200_000 for i in range(199_999)] + [Last()]
        """,
        "va.host_pick_chances(chances)",
        "vantorix_analysis.host_pick_chances",
        "its last chance read",
    ),
    "rank, the pick chances of 200,000 units": (
        """
        class Last(float):
            def __le__(self, other):
                told()
                return float(self) <= other

        # All but the last are above the goal: the filter drops them unsolved.
        units = [1000.0] * 200_000 + [Last(1.0)]
        """,
        "va.rank(units, 100, 10, 3)",
        "vantorix_analysis.rank",
        "its last unit compared",
    ),
    "Vantorix_Simulator on the fast path": (
        "",
        "Vantorix.Vantorix_Simulator(0.01, 1000, 2**36, 2**36)",
        "Vantorix.Vantorix_Simulator",
        "announced",
    ),
    "Vantorix_Percentage on the fast path": (
        "",
        "Vantorix.Vantorix_Percentage(0.01, 1000, 10**6, 10**7, 'me', False)",
        "Vantorix.Vantorix_Percentage",
        "Please wait while calculating the probability ...",
    ),
    # Out of the estimate the search calls, not out of the host's answer.
    "Vantorix_Optimal_Base_Unit on the fast path": (
        "Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda *a: told() or [0.01])",
        "Vantorix.Vantorix_Optimal_Base_Unit('c', 't', 'EUR', 1000, 10**6, 10**7, 'me')",
        "Vantorix.Vantorix_Percentage",
        "callback",
    ),
    "Vantorix_Simulator on the generic path, with a randint of native code": (
        "Vantorix.random = types.SimpleNamespace(randint={0: 15}.get)",
        "Vantorix.Vantorix_Simulator(0.01, 1000, 2**36, 2**36)",
        "Vantorix.Vantorix_Simulator",
        "announced",
    ),
}


@pytest.mark.parametrize("case", CASES)
def test_a_long_call_raises_keyboard_interrupt_once_sent_sigint(case):
    setup, call, entry, sign = CASES[case]
    if sign in ("callback", "its last chance read", "its last unit compared"):
        got = interrupt_once_started(call, entry, setup=setup)
    elif sign == "announced":
        got = interrupt_once_started(call, entry, setup=setup, announce=True)
    else:
        got = interrupt_once_started(call, entry, setup=setup, marker=sign)
    assert got.answer == "inside", got
