"""The one classifier from a Python number to a native figure, as each module
takes a starting balance through it: the fast path of the simulator, the exact
analysis and live play, each against a plain-Python model of its own rule."""

import math
import random
import sys
from decimal import Decimal

import pytest
from hypothesis import given
from hypothesis import strategies as st

import vantorix_analysis as va
from support.draws import randint_calls

NATIVE = 2**36


class Int(int):
    pass


class Float(float):
    pass


class HostTouched(Exception):
    """Live play got past its refusals: it asked the host something."""


class Untouchable:
    def __getattr__(self, name):
        raise HostTouched(name)


BALANCES = st.one_of(
    st.integers(-(2**40), 2**40),
    st.sampled_from([NATIVE, NATIVE + 1, -NATIVE - 1, 2**63, -(2**63) - 1, 10**308, 10**400]),
    st.floats(),
    st.booleans(),
    st.builds(Int, st.integers(-(2**40), 2**40)),
    st.builds(Float, st.floats(-1e12, 1e12)),
    st.sampled_from([Decimal("100.5"), Decimal("NaN"), "100", None, 100j]),
)


def number(v):
    return isinstance(v, (int, float))


def within_native(v):
    return number(v) and (isinstance(v, int) or math.isfinite(v)) and abs(v) <= NATIVE


def draws_of(call):
    try:
        return randint_calls(call)[1]
    except OverflowError:  # an int no float holds, once a float meets it
        return None


@given(BALANCES)
def test_each_module_takes_a_starting_balance_by_its_own_rule(vx, balance):
    # The fast path: exactly an int or a float (no bool, no subclass) within 2^36;
    # any other number is played generically. Told by the draws of a session
    # that plays a spin: a float too large to hold start + goal plays none.
    if number(balance) and (not isinstance(balance, float) or abs(balance) < 1e15):
        random.seed(5)
        fast = draws_of(lambda: vx.Vantorix_Simulator(1, balance, 10, 50)) == 0
        assert fast == (type(balance) in (int, float) and within_native(balance))

    # The exact analysis: any int or float but a bool, as its counts too, finite
    # and within 2^36, and not below zero (-0.0 is zero).
    if isinstance(balance, bool) or not number(balance):
        with pytest.raises(TypeError, match="initial_balance must be an int or a float, not "):
            va.exact(1, balance, 10, 50)
    elif not within_native(balance):
        with pytest.raises(ValueError, match="initial_balance (must be a finite|.* is outside)"):
            va.exact(1, balance, 10, 50)
    elif balance < 0:
        with pytest.raises(ValueError, match=r"initial_balance must not be negative, got -"):
            va.exact(1, balance, 10, 50)
    else:
        assert 0 <= va.exact(1, balance, 10, 50).p_goal <= 1

    # Live play: any int or float but a bool, an int no float holds refused; a
    # float that is not finite is refused later, by the session's own test.
    with pytest.MonkeyPatch.context() as m:
        m.setattr(vx, "Spinwright", Untouchable())
        args = ("c", "t", "EUR", 1, balance, 10, 50, ["low", "No", "x"], "to", "v", False)
        if isinstance(balance, bool) or not number(balance):
            with pytest.raises(TypeError, match="initial_balance must be an int or a float, got"):
                vx.Vantorix_Strategy(*args)
        elif isinstance(balance, int) and abs(balance) > sys.float_info.max:
            with pytest.raises(ValueError, match="initial_balance is an int beyond a float's"):
                vx.Vantorix_Strategy(*args)
        elif isinstance(balance, float) and not math.isfinite(balance):
            with pytest.raises(ValueError, match="initial_balance must be a finite number"):
                vx.Vantorix_Strategy(*args)
        else:
            with pytest.raises(HostTouched):
                vx.Vantorix_Strategy(*args)
