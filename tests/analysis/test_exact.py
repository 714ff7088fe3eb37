"""The exact chain against a plain-Python chain solved in fractions, the Wald
identity where payouts are exact, the reachable-state counts, and refusals."""

import math

import pytest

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


def solve(figures, variant, **keywords):
    return va.exact(
        *figures,
        mode=variant.mode,
        la_partage=variant.la_partage,
        max_half_bet=variant.max_half_bet,
        **keywords,
    )


def close(a, b, rel=1e-12):
    return math.isclose(float(a), float(b), rel_tol=rel, abs_tol=1e-14)


@pytest.mark.parametrize(
    "figures,variant",
    [
        ((1, 100, 10, 20), "simulator rules"),
        ((1, 100, 10, 20), "another mode"),
        ((1, 100, 10, 20), "la partage"),
        ((1, 100, 10, 50), "table limit"),
        ((0.1, 10, 1, 3), "simulator rules"),
        ((0.2, 0.7, 1, 1), "la partage"),  # a refund onto 0.1: round(0.1 + 0.2, 2), in cents
        ((1.5, 100, 9, 40), "another mode"),
        ((1, 100, 0, 50), "simulator rules"),  # the goal is met before any spin
        ((1, 100, 10, 2), "simulator rules"),  # the loss limit leaves no room for a stake
    ],
)
def test_every_figure_matches_the_chain_solved_in_fractions(figures, variant):
    v = VARIANTS[variant]
    model = model_exact(*figures, v)
    result = solve(figures, v)
    assert result.states == model.states
    for name in (
        "p_goal",
        "p_loss_limit",
        "p_table_limit",
        "expected_final_balance",
        "expected_spins",
        "expected_staked",
    ):
        assert close(getattr(result, name), getattr(model, name)), name
    distribution = dict(result.final_balance_distribution)
    assert distribution.keys() == model.final_balances.keys()
    for balance, p in model.final_balances.items():
        assert close(distribution[balance], p), balance
    balances = [b for b, _ in result.final_balance_distribution]
    assert balances == sorted(balances)


def test_a_refund_keeps_the_balance_in_cents_as_live_play_does():
    # 0.7 - 0.6 is 0.1, the refund 0.2: the balance after a first zero is round(0.1 + 0.2, 2),
    # never 0.30000000000000004, and every final balance is a cents amount.
    distribution = dict(va.exact(0.2, 0.7, 1, 0.6, la_partage=True).final_balance_distribution)
    assert 0.1 + 0.2 not in distribution
    assert all(b == round(b, 2) for b in distribution)


@pytest.mark.parametrize("figures", [(1, 100, 10, 50), (1, 1000, 100, 900), (2, 500, 60, 300)])
@pytest.mark.parametrize(
    "mode,la_partage", [("Conservative", False), ("Aggressive", False), ("Conservative", True)]
)
def test_wald_identity_where_every_payout_is_exact(figures, mode, la_partage):
    # Whole base units: every stake is a multiple of 3, so 7 S / 3, 4 S / 3 and the
    # refund S / 3 are exact. A spin loses S / 37 on average, less the refund's 1 / 37.
    r = va.exact(*figures, mode=mode, la_partage=la_partage)
    edge = (1 - 1 / 3) / 37 if la_partage else 1 / 37
    assert math.isclose(
        r.expected_final_balance, figures[1] - edge * r.expected_staked, rel_tol=1e-12
    )
    assert math.isclose(r.p_goal + r.p_loss_limit + r.p_table_limit, 1, rel_tol=1e-12)
    assert math.isclose(sum(p for _, p in r.final_balance_distribution), 1, rel_tol=1e-12)


@pytest.mark.parametrize(
    "figures,states,p_goal",
    [
        ((1, 100, 10, 50), 367, None),
        ((1, 1000, 100, 900), 51_914, 0.8210),
        ((1, 1000, 1000, 900), 757_695, None),
    ],
)
def test_reachable_states_of_known_settings(figures, states, p_goal):
    result = va.exact(*figures)
    assert result.states == states
    if p_goal is not None:
        assert round(result.p_goal, 4) == p_goal
    # Every session stops: what the stops miss of one is what the solve left out.
    assert abs(sum(p for _, p in result.final_balance_distribution) - 1) < 1e-13


def test_the_layout_of_ints_and_floats_gives_the_same_chain():
    assert va.exact(1, 100, 10, 50) == va.exact(1.0, 100.0, 10.0, 50.0)
    # -0.0 == 0.0 in the interpreter: one balance, one state.
    assert va.exact(1, -0.0, 5, 18) == va.exact(1, 0.0, 5, 18)


def test_the_host_estimate_range_is_the_binomial_central_range():
    result = va.exact(1, 1000, 100, 900)
    low, high = result.host_estimate_range
    p = result.p_goal
    cdf = 0.0
    counts = []
    for k in range(1001):
        cdf += math.comb(1000, k) * p**k * (1 - p) ** (1000 - k)
        counts.append(cdf)
    assert low == next(k for k in range(1001) if counts[k] >= 0.025) / 10
    assert high == next(k for k in range(1001) if counts[k] >= 0.975) / 10
    assert va.host_estimate_range(1.0) == (100.0, 100.0)
    assert va.host_estimate_range(0.0) == (0.0, 0.0)


@pytest.mark.parametrize(
    "args,keywords,error,text",
    [
        (("1", 100, 10, 50), {}, TypeError, "base_unit must be an int or a float, not str"),
        ((1, None, 10, 50), {}, TypeError, "initial_balance must be an int or a float"),
        ((1, 100, 10, [50]), {}, TypeError, "max_loss must be an int or a float, not list"),
        ((0, 100, 10, 50), {}, ValueError, "base_unit 0 gives a base stake"),
        ((0.001, 100, 10, 50), {}, ValueError, "base stake round(3 * base_unit, 2) of 0.0"),
        ((-1, 100, 10, 50), {}, ValueError, "base_unit -1 gives a base stake"),
        ((1, 100, float("inf"), 50), {}, ValueError, "goal must be a finite number, got inf"),
        ((1, 100, 10, float("nan")), {}, ValueError, "max_loss must be a finite number, got nan"),
        ((1, 2**40, 10, 50), {}, ValueError, "initial_balance 1099511627776 is outside"),
        ((1, 10**30, 10, 50), {}, ValueError, "initial_balance 10000000000000000000000"),
        ((1, -1000, 100, 900), {}, ValueError, "initial_balance must not be negative, got -1000"),
        ((1, 100, -50, 50), {}, ValueError, "goal must not be negative, got -50"),
        ((1, 100, 10, -5.0), {}, ValueError, "max_loss must not be negative, got -5.0"),
        ((1, 100, 10, 50), {"max_half_bet": -1}, ValueError, "max_half_bet must not be negative"),
        (
            (1, 100, 10, 50),
            {"max_half_bet": float("inf")},
            ValueError,
            "max_half_bet must be a fin",
        ),
        ((1, 100, 10, 50), {"mode": 3}, TypeError, "mode must be a str, not int"),
        # A mode the analysis does not know, a typo above all, never changes the answer.
        ((1, 100, 10, 50), {"mode": "conservative"}, ValueError, "mode 'conservative' is not a"),
        ((1, 100, 10, 50), {"mode": " Conservative"}, ValueError, "is not a mode the analysis"),
        ((1, 100, 10, 50), {"mode": "Conservativ"}, ValueError, "is not a mode the analysis"),
        (
            (1, 100, 10, 50),
            {"mode": "Agressive"},
            ValueError,
            "mode 'Agressive' is not a mode the analysis knows: 'Conservative' plays the "
            "recovery stake, 'Aggressive' plays none (as every other mode does in live play)",
        ),
        (
            (1, 100, 10, 50),
            {"la_partage": "no"},
            TypeError,
            "la_partage must be True or False, got 'no'",
        ),
        ((1, 100, 10, 50), {"la_partage": 1}, TypeError, "la_partage must be True or False, got 1"),
        ((1, 100, 10, 50), {"max_half_bet": "8"}, TypeError, "max_half_bet must be an int"),
        ((1, 100, 10, 50), {"state_cap": 0}, ValueError, "state_cap must be a positive int"),
        (
            (1, 100, 10, 50),
            {"state_cap": 2**63},
            ValueError,
            "state_cap 9223372036854775808 is too large",
        ),
        ((1, 100, 10, 50), {"state_cap": 1.5}, TypeError, "state_cap must be an int"),
        ((1, 100, 10, 50), {"state_cap": -(2**70)}, ValueError, "state_cap must be a positive int"),
        ((1, 100, 10, 50), {"progress": 3}, TypeError, "progress must be callable or None"),
        ((1, 100, 10), {}, TypeError, "exact() missing 1 required positional argument: 'max_loss'"),
        ((1, 100, 10, 50, "Conservative"), {}, TypeError, "takes 4 positional arguments but 5"),
        ((1, 100, 10, 50), {"sessions": 3}, TypeError, "unexpected keyword argument 'sessions'"),
    ],
)
def test_bad_figures_are_refused_by_name(args, keywords, error, text):
    with pytest.raises(error) as caught:
        va.exact(*args, **keywords)
    assert text in str(caught.value)
    # The check alone, which the command line makes before any solve, says the same.
    with pytest.raises(error) as checked:
        _exact.check_setting(*args, **keywords)
    assert str(checked.value) == str(caught.value).replace("exact()", "check_setting()")


def test_a_failed_comparison_names_the_line_that_made_it():
    with pytest.raises(TypeError, match="'<=' not supported") as caught:
        va.rank([1j], 100, 10, 50)
    where, line = native_entry(caught.value, "vantorix_analysis.rank")
    assert where == "exact.cpp"
    assert "compare(unit, goal, Py_LE)" in line, line


VARIANT = ["mode", "la_partage", "max_half_bet", "state_cap", "progress"]
FIGURES = ["initial_balance", "goal", "max_loss"]
SIGNATURES = {
    "exact": (["base_unit", *FIGURES], VARIANT),
    "rank": (["units", *FIGURES], VARIANT),
    "simulate": (["base_unit", *FIGURES], ["sessions", "seed", *VARIANT[:3], "progress"]),
    "host_pick_chances": (["p_goals"], []),
    "frontier": (["base_unit", "initial_balance", "goals", "losses"], VARIANT),
}


def python_twin(name):
    """A function written in Python with the same parameters: the interpreter's
    own refusals are the oracle."""
    required, keyword_only = SIGNATURES[name]
    keywords = [f"{k}=None" for k in keyword_only]
    namespace = {}
    exec(
        f"def {name}({', '.join([*required, *(['*'] if keywords else []), *keywords])}): pass",
        namespace,
    )
    return namespace[name]


BAD_CALLS = [
    ((), {}),
    ((1,), {}),
    ((1, 2, 3), {}),
    ((1, 2, 3, 4, 5), {}),
    ((1, 2, 3, 4, 5, 6), {"mode": "x", "progress": None}),
    ((1, 2, 3, 4), {"bogus": 1}),
    ((1, 2, 3, 4), {"base_unit": 1, "units": 1, "p_goals": 1}),
    ((1, 2), {"goal": 3, "unknown": 4}),  # the bad keyword is told before the missing one
    ((1, 2, 3, 4, 5), {"unknown": 1}),  # and before too many positional arguments
    ((1, 2, 3), {"max_loss": 4, "initial_balance": 2}),
    ((1, 2, 3, 4), {1: 2}),
]


def twin_refusal(name, args, kwargs):
    try:
        python_twin(name)(*args, **kwargs)
    except TypeError as error:
        return str(error)
    return None  # a sound call of this signature (host_pick_chances(1))


REFUSED = [
    (name, args, kwargs, message)
    for name in SIGNATURES
    for args, kwargs in BAD_CALLS
    for message in [twin_refusal(name, args, kwargs)]
    if message is not None
]


@pytest.mark.parametrize("name,args,kwargs,message", REFUSED)
def test_a_refused_call_is_told_in_the_interpreters_words(name, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        getattr(va, name)(*args, **kwargs)
    assert str(caught.value) == message
    # The entry names the file of the function the call was made to.
    source = {"rank": "exact", "host_pick_chances": "host"}.get(name, name)
    assert native_entry(caught.value, f"vantorix_analysis.{name}")[0] == f"{source}.cpp"


def test_a_setting_past_the_state_cap_is_refused_and_pointed_to_simulate():
    with pytest.raises(ValueError, match=r"more than 1000 states .*simulate\(\)"):
        va.exact(1, 1000, 100, 900, state_cap=1000)
    assert va.exact(1, 100, 10, 50, state_cap=367).states == 367


@pytest.mark.parametrize(
    "solve",
    [
        lambda **keywords: va.exact(1, 1000, 1000, 900, **keywords),
        lambda **keywords: va.simulate(1, 1000, 100, 900, sessions=100_000, seed=3, **keywords),
    ],
    ids=["exact", "simulate"],
)
def test_a_long_solve_reports_its_progress_and_stops_when_the_callback_fails(solve):
    # Reports follow the work done, not the clock: these solves are long enough
    # to be told on any machine.
    seen = []
    solve(progress=seen.append)
    assert seen and seen[-1] == 1.0 and seen == sorted(seen)

    def fail(done):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        solve(progress=fail)


def test_a_long_group_hears_its_callback_before_it_ends():
    # At a goal of one cent nearly all of the 664,461 states lie in the first
    # group, so only a check inside the group can stop it this early.
    seen = []

    def fail(done):
        seen.append(done)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        va.exact(0.01, 10000, 0.01, 9000, progress=fail)
    assert seen == [0.0]


def test_a_quick_solve_never_calls_its_progress():
    seen = []
    va.exact(1, 1000, 100, 900, progress=seen.append)
    va.simulate(1, 100, 10, 50, sessions=1000, seed=3, progress=seen.append)
    assert seen == []


def test_thousands_of_calls_leave_no_objects_behind():
    import gc
    import sys

    def calls():
        va.exact(1, 100, 10, 20, la_partage=True, max_half_bet=8)
        va.rank([0.5, 1, 30], 100, 10, 20)
        va.simulate(1, 100, 10, 20, sessions=10, seed=2**70)
        va.host_pick_chances([0.5, None])
        va.frontier(1, 100, [5, 10], [20, 30], la_partage=True)
        for args, keywords in [
            (("x", 1, 1, 1), {}),
            ((0, 1, 1, 1), {}),
            ((1, 1000, 100, 900), {"state_cap": 10}),
        ]:
            with pytest.raises((TypeError, ValueError)):
                va.exact(*args, **keywords)
        for args, keywords in [
            ((1, 100, [10, 5], [20]), {}),
            ((1, 100, [5, "x"], [20]), {}),
            ((1, 1000, [50, 100], [900]), {"state_cap": 10}),
        ]:
            with pytest.raises((TypeError, ValueError)):
                va.frontier(*args, **keywords)

    for _ in range(50):
        calls()
    gc.collect()
    before = sys.getallocatedblocks()
    for _ in range(1000):
        calls()
    gc.collect()
    assert sys.getallocatedblocks() - before < 100
