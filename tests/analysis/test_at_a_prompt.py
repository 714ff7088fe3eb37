"""What a user meets at a prompt: help() and inspect.signature of every function,
signatures whose defaults are the ones the functions apply, and a result whose
repr shows its figures and sums up its distribution."""

import inspect
import pydoc

import pytest

import vantorix_analysis as va

FUNCTIONS = [
    "exact",
    "rank",
    "simulate",
    "host_pick_chances",
    "host_estimate_range",
    "exposure",
    "chance_from",
    "replay",
]
# Arguments for the parameters that have no default.
REQUIRED = {
    "exact": ((1, 100, 10, 50), {}),
    "rank": (([1, 2], 100, 10, 50), {}),
    "simulate": ((1, 100, 10, 50), {"sessions": 200, "seed": 7}),
    "host_pick_chances": (([0.5, None, 0.6],), {}),
    "host_estimate_range": ((0.5,), {}),
    "exposure": ((1, 100, 10, 50), {}),
    "chance_from": ((1, 100, 10, 50), {"balance": 97, "high": 100, "stake": 6}),
    "replay": ((1, 100, 10, 50, [100, 97, 91]), {}),
}


@pytest.mark.parametrize("name", FUNCTIONS)
def test_help_shows_the_signature_and_what_the_function_gives(name):
    function = getattr(va, name)
    signature = inspect.signature(function)
    text = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert f"{name}{signature}" in text
    summary = function.__doc__.splitlines()[0]
    assert summary.endswith(".") and summary in text


@pytest.mark.parametrize("name", FUNCTIONS)
def test_a_call_with_the_signatures_defaults_is_the_call_without_them(name):
    function = getattr(va, name)
    args, keywords = REQUIRED[name]
    bound = inspect.signature(function).bind(*args, **keywords)
    bound.apply_defaults()
    assert function(*bound.args, **bound.kwargs) == function(*args, **keywords)


def test_signatures_name_the_parameters_a_call_takes():
    simulate = inspect.signature(va.simulate).parameters
    assert [p.name for p in simulate.values() if p.kind is p.KEYWORD_ONLY][:2] == [
        "sessions",
        "seed",
    ]
    assert simulate["sessions"].default is inspect.Parameter.empty
    (p_goal,) = inspect.signature(va.host_estimate_range).parameters.values()
    assert p_goal.kind is p_goal.POSITIONAL_ONLY


def test_the_repr_of_a_result_puts_the_figures_first_and_sums_up_the_distribution():
    result = va.exact(1, 1000, 100, 900)
    text = repr(result)
    assert len(text) < 800
    pairs = result.final_balance_distribution
    assert text == (
        f"vantorix_analysis.ExactResult(p_goal={result.p_goal!r}, p_loss_limit={result.p_loss_limit!r}, "
        f"p_table_limit={result.p_table_limit!r}, "
        f"expected_final_balance={result.expected_final_balance!r}, "
        f"expected_spins={result.expected_spins!r}, "
        f"expected_staked={result.expected_staked!r}, states=51914, "
        f"host_estimate_range={result.host_estimate_range!r}, "
        f"ceiling={result.ceiling!r}, expected_result={result.expected_result!r}, "
        f"mean_loss_when_missed={result.mean_loss_when_missed!r}, "
        f"mean_gain_when_reached={result.mean_gain_when_reached!r}, worst_result=-900.0, "
        f"expected_rounding=0.0, "
        f"final_balance_distribution=<{len(pairs)} (balance, probability) pairs, "
        f"balances {pairs[0][0]!r} to {pairs[-1][0]!r}>)"
    )
    # Still the struct sequence it was: its fields, its tuple, its equality.
    assert tuple(result)[7] is pairs and len(result) == 15
    assert result == va.exact(1.0, 1000, 100, 900)
    assert len(repr(va.exact(0.1, 100, 10, 90))) < 800
