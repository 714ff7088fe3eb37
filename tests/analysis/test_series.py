"""series() against plain-Python convolutions of the same session distribution,
with and without a bankroll; why its sessions are alike (shifted starts) and
where they are not; its error bound and its refusals."""

import math

import numpy as np
import pytest
from hypothesis import given, reject
from hypothesis import strategies as st

import vantorix_analysis as va
from support.fresh import run_fresh
from vantorix_analysis import _transforms


def cents(x):
    return round(x * 100)


def one_session(unit, start, goal, loss, variant):
    """{result in cents: chance} of one session, its chances summing to 1."""
    r = va.exact(unit, start, goal, loss, **variant)
    total = math.fsum(p for _, p in r.final_balance_distribution)
    return {cents(b) - cents(round(start, 2)): p / total for b, p in r.final_balance_distribution}


def convolved(session, sessions):
    """The total of `sessions` sessions, convolved one session at a time."""
    total = {0: 1.0}
    for _ in range(sessions):
        nxt = {}
        for t, p in total.items():
            for r, q in session.items():
                nxt[t + r] = nxt.get(t + r, 0.0) + p * q
        total = nxt
    return total


def with_bankroll(session, sessions, bankroll, loss):
    """Played while the bankroll (cents) is at least the loss limit: the totals,
    the chance of ruin after each session, and the sessions played on average."""
    alive, stopped, ruin, played = {bankroll: 1.0}, {}, [], 0.0
    for _ in range(sessions):
        played += math.fsum(alive.values())
        nxt = {}
        for b, p in alive.items():
            for r, q in session.items():
                nxt[b + r] = nxt.get(b + r, 0.0) + p * q
        alive = {b: p for b, p in nxt.items() if b >= loss}
        for b, p in nxt.items():
            if b < loss:
                stopped[b] = stopped.get(b, 0.0) + p
        ruin.append(math.fsum(stopped.values()))
    totals = {}
    for part in (alive, stopped):
        for b, p in part.items():
            totals[b - bankroll] = totals.get(b - bankroll, 0.0) + p
    return totals, ruin, played


def quantile(totals, alpha):
    running = 0.0
    for t in sorted(totals):
        running += totals[t]
        if running >= alpha:
            return t / 100
    return max(totals) / 100


def as_dict(result):
    return {cents(t): p for t, p in zip(result.totals, result.probabilities) if p > 0}


# Settings in quarters (where sessions play alike), over the variants: unlimited
# money, and bankrolls that reach past a block of sessions, below it and far
# above it; None is the player's own money, the initial balance.
INF = math.inf
CASES = [
    ((1, 100, 10, 20), {}, 1, INF),
    ((1, 100, 10, 20), {}, 2, INF),
    ((1, 100, 10, 20), {}, 40, INF),
    ((0.5, 50, 5.25, 12.75), {"la_partage": True}, 17, INF),
    ((1.5, 100, 9, 40), {"mode": "Aggressive"}, 20, INF),
    ((0.25, 10, 1, 3), {"max_half_bet": 1}, 25, INF),
    ((1, 100, 10, 20), {}, 40, None),
    ((0.5, 50, 5.25, 12.75), {"la_partage": True}, 33, None),
    ((1, 100, 10, 20), {}, 40, 20),
    ((1, 100, 10, 20), {}, 40, 65),
    ((1, 100, 10, 20), {}, 40, 500),
    ((0.5, 50, 5.25, 12.75), {"la_partage": True}, 33, 100.5),
    ((1.5, 100, 9, 40), {"mode": "Aggressive"}, 3, 40),
]


@pytest.mark.parametrize("figures,variant,sessions,bankroll", CASES)
def test_the_totals_are_the_sessions_convolved(figures, variant, sessions, bankroll):
    result = va.series(*figures, sessions, bankroll=bankroll, **variant)
    session = one_session(*figures, variant)
    mean = math.fsum(r * p for r, p in session.items()) / 100
    used = figures[1] if bankroll is None else bankroll
    assert result.bankroll == used
    if used == INF:
        model = convolved(session, sessions)
        played = sessions
        assert (result.p_ruined, result.expected_sessions) == (0.0, sessions)
    else:
        model, ruin, played = with_bankroll(session, sessions, cents(used), cents(figures[3]))
        assert result.p_ruined == pytest.approx(ruin[-2] if sessions > 1 else 0.0, abs=1e-9)
        assert result.expected_sessions == pytest.approx(played, abs=1e-9)
        assert np.allclose(result.ruin_by_session, ruin, rtol=0, atol=1e-9)
    # The stated bound is below 1e-9 here, and the error within it.
    assert result.error_bound <= 1e-9
    got = as_dict(result)
    worst = max(abs(got.get(t, 0.0) - model.get(t, 0.0)) for t in set(got) | set(model))
    assert worst <= max(result.error_bound, 1e-15)
    assert math.isclose(math.fsum(result.probabilities), 1.0, abs_tol=1e-12)
    chance = lambda test: math.fsum(p for t, p in model.items() if test(t))
    for name, test in [
        ("p_ahead", lambda t: t > 0),
        ("p_behind", lambda t: t < 0),
        ("p_even", lambda t: t == 0),
        ("p_beyond_loss_limit", lambda t: t < -cents(figures[3])),
    ]:
        assert getattr(result, name) == pytest.approx(chance(test), abs=1e-9), name
    assert (result.q05, result.q50, result.q95) == tuple(
        quantile(model, a) for a in (0.05, 0.5, 0.95)
    )
    # Wald: the expected total is the sessions played times one session's mean.
    assert result.expected_total == pytest.approx(played * mean, rel=1e-12, abs=1e-12)
    assert result.expected_total == pytest.approx(
        math.fsum(t * p for t, p in model.items()) / 100, rel=1e-9, abs=1e-9
    )


def test_a_thousand_sessions_at_the_issues_setting(monkeypatch):
    result = va.series(1, 1000, 100, 900, 1000, bankroll=math.inf)
    one = va.exact(1, 1000, 100, 900)
    assert result.expected_total == pytest.approx(1000 * (one.expected_final_balance - 1000))
    assert math.isclose(math.fsum(result.probabilities), 1.0, abs_tol=1e-12)
    assert result.p_ahead + result.p_behind + result.p_even == pytest.approx(1.0, abs=1e-12)
    assert result.q05 < result.q50 < result.q95
    # The same transforms in 80-bit long doubles: the doubles' error is within the bound.
    # Each in one call, where the doubles went in steps.
    monkeypatch.setattr(_transforms, "ONE_CALL", 1 << 40)
    rfft, irfft = np.fft.rfft, np.fft.irfft
    monkeypatch.setattr(np.fft, "rfft", lambda a, n=None: rfft(np.asarray(a, np.longdouble), n))
    monkeypatch.setattr(np.fft, "irfft", lambda a, n=None: irfft(np.asarray(a, np.clongdouble), n))
    longer = va.series(1, 1000, 100, 900, 1000, bankroll=math.inf)
    assert longer.probabilities.dtype == np.longdouble
    error = np.abs(result.probabilities - longer.probabilities.astype(float)).sum()
    assert error <= result.error_bound
    assert abs(result.p_ahead - float(longer.p_ahead)) <= result.error_bound


def quarters(low, high):
    return st.integers(4 * low, 4 * high).map(lambda q: q / 4 if q % 4 else q // 4)


@given(
    quarters(1, 3),
    quarters(0, 100),
    quarters(0, 30),
    quarters(0, 60),
    st.sampled_from([{}, {"la_partage": True}, {"mode": "Aggressive"}, {"max_half_bet": 5.5}]),
    st.one_of(quarters(-1000, 1000), st.integers(-(2**34), 2**34).map(lambda q: q / 4)),
)
def test_a_session_plays_alike_from_any_start_in_quarters(unit, start, goal, loss, variant, shift):
    # What makes the sessions of a series independent and alike: shifted to
    # another start (to zero, far above it; the floor below zero), one session's
    # results and their chances are the same to the bit.
    try:
        here = va.exact(unit, start, goal, loss, state_cap=300_000, **variant)
    except ValueError:
        reject()
    moved_start = max(0, start + shift)
    there = va.exact(unit, moved_start, goal, loss, **variant)
    moved = [(cents(b) - cents(start), p) for b, p in here.final_balance_distribution]
    assert moved == [
        (cents(b) - cents(moved_start), p) for b, p in there.final_balance_distribution
    ]
    assert there.expected_spins == here.expected_spins


def test_a_session_in_cents_plays_apart_from_other_starts_so_a_series_of_them_is_refused():
    # Three spins down to 1.2 below the start with a stake of 1.8 left: from 1000 the
    # balance 998.8 meets 997 + 1.8 and plays on; from 1 the balance -0.2 falls short
    # of -2 + 1.8 = -0.19999999999999996, and the loss test stops it.
    assert one_session(0.3, 1000, 0.5, 3, {}) != one_session(0.3, 1, 0.5, 3, {})
    with pytest.raises(ValueError, match=r"base_unit 0\.3 is not a multiple of 0\.25"):
        va.series(0.3, 1000, 0.5, 3, 10)


@pytest.mark.parametrize(
    "args,keywords,error,text",
    [
        ((1, 1000, 100, 900, 0), {}, ValueError, "sessions must be a positive int, got 0"),
        ((1, 1000, 100, 900, -3), {}, ValueError, "sessions must be a positive int, got -3"),
        ((1, 1000, 100, 900, 2.5), {}, TypeError, "sessions must be an int, not float"),
        ((1, 1000, 100, 900, True), {}, TypeError, "sessions must be an int, not bool"),
        ((1, 1000, 100, 900, 5), {"bankroll": "x"}, TypeError, "bankroll must be an int or a"),
        ((1, 1000, 100, 900, 5), {"bankroll": math.nan}, ValueError, "must be a finite number"),
        ((1, 1000, 100, 900, 5), {"bankroll": -math.inf}, ValueError, "must be a finite number"),
        ((1, 1000, 100, 900, 5), {"bankroll": 2**40}, ValueError, "outside the range"),
        (
            (1, 1000, 100, 900, 5),
            {"bankroll": 899.99},
            ValueError,
            "bankroll 899.99 is below the loss limit 900: no session could be played",
        ),
        (
            (1, 100, 10, 900, 5),
            {},
            ValueError,
            "the player's own money, the initial balance 100, is below the loss limit 900: no "
            "session could be played; pass the bankroll the player holds, or bankroll=math.inf",
        ),
        ((1, 1000, 12.34, 900, 5), {}, ValueError, "goal 12.34 is not a multiple of 0.25"),
        ((1, 1000.1, 100, 900, 5), {}, ValueError, "initial_balance 1000.1 is not a multiple"),
        (
            (1, 1000, 100, 900, 20_000),
            {"bankroll": math.inf},
            ValueError,
            "at most 14,376 sessions fit",
        ),
        (
            (1, 1000, 100, 900, 100_000),
            {"bankroll": 1000},
            ValueError,
            "at most 62,832 sessions fit",
        ),
        ((1, 2**36 - 100, 100, 900, 10), {}, ValueError, "beyond the 2**36"),
        (("1", 1000, 100, 900, 5), {}, TypeError, "base_unit must be an int or a float"),
        ((1, 1000, math.nan, 900, 5), {}, ValueError, "goal must be a finite number, got nan"),
    ],
)
def test_bad_series_are_refused_by_name(args, keywords, error, text):
    with pytest.raises(error) as caught:
        va.series(*args, **keywords)
    assert text in str(caught.value)


class Lying(int):
    """An int whose comparisons and arithmetic say what it is not."""

    def __lt__(self, other):
        return True

    __le__ = __gt__ = __ge__ = __lt__

    def __sub__(self, other):
        return -1

    __rsub__ = __sub__


def test_a_series_takes_its_counts_and_amounts_as_the_plain_numbers_they_are():
    lying = va.series(1, 1000, 100, 900, Lying(5), bankroll=Lying(1000))
    plain = va.series(1, 1000, 100, 900, 5, bankroll=1000)
    assert repr(lying) == repr(plain)
    assert np.array_equal(lying.probabilities, plain.probabilities)
    # A bankroll no five sessions can spend below the loss limit is never ruined.
    rich = va.series(1, 1000, 100, 900, 5, bankroll=1e9)
    assert (rich.p_ruined, rich.expected_sessions, rich.bankroll) == (0.0, 5.0, 1e9)
    assert rich.p_ahead == va.series(1, 1000, 100, 900, 5, bankroll=math.inf).p_ahead
    # One rule for every count and amount: a bool is neither.
    for call in (
        lambda: va.series(True, 1000, 100, 900, 5),
        lambda: va.exact(True, 1000, 100, 900),
        lambda: va.simulate(1, 1000, 100, 900, sessions=True, seed=1),
    ):
        with pytest.raises(TypeError, match="not bool"):
            call()


@pytest.fixture
def points_transformed(monkeypatch):
    """The points numpy's transforms are given, counted as they run."""
    count = [0]
    for name in ("fft", "ifft", "rfft", "irfft"):
        original = getattr(np.fft, name)

        def counted(a, n=None, axis=-1, original=original):
            a = np.asarray(a)
            count[0] += a.size // a.shape[axis] * (n or a.shape[axis])
            return original(a, n, axis)

        monkeypatch.setattr(np.fft, name, counted)
    return count


def test_a_series_on_a_bankroll_costs_about_its_sessions_in_transforms(points_transformed):
    # Eight times the sessions, at most sixteen times the work (n log^2 n is about
    # eleven here); the block-by-block way this replaced took twenty-six.
    work = []
    for sessions in (500, 4000):
        points_transformed[0] = 0
        va.series(1, 100, 10, 20, sessions, bankroll=100)
        work.append(points_transformed[0])
    assert work[1] < 16 * work[0]


def test_the_progress_of_a_series_reaches_one_only_once_its_work_is_done(points_transformed):
    # The session alone (757,695 states) is long enough to be told; the lattice is
    # told once it has transformed a few million points.
    told = []
    result = va.series(
        1,
        1000,
        1000,
        900,
        300,
        bankroll=1000,
        progress=lambda done: told.append((done, points_transformed[0])),
    )
    assert result.sessions == 300
    fractions = [done for done, _ in told]
    assert fractions == sorted(fractions) and fractions.count(1.0) == 1
    assert told[-1] == (1.0, points_transformed[0])
    assert any(0 < done < 0.5 for done in fractions), "the solve of the session"
    assert any(0.5 < done < 1 for done in fractions), "the lattice"


@pytest.mark.parametrize("figures", [(1, 100, 10, 2), (1, 100, 0, 50)])
def test_sessions_that_play_no_spin_leave_the_total_at_zero(figures):
    # A loss limit below the base stake, or a goal met at the start.
    for bankroll in (math.inf, None, figures[3]):
        result = va.series(*figures, 5, bankroll=bankroll)
        assert (result.p_even, result.p_ahead, result.expected_total) == (1.0, 0.0, 0.0)
        assert (result.p_ruined, result.expected_sessions) == (0.0, 5.0)


def test_numpy_is_loaded_by_the_first_series_only():
    # Its BLAS threads would spin beside every solve of a process without one.
    done = run_fresh(
        """
        import sys
        import vantorix_analysis as va
        from vantorix_analysis import exact
        exact(1, 100, 10, 50)
        print("numpy" in sys.modules, "series" in dir(va))
        from vantorix_analysis import SeriesResult
        print("numpy" in sys.modules, isinstance(va.series(1, 100, 10, 50, 3), SeriesResult))
        """
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["False", "True", "True", "True"]


def test_many_sessions_are_played_on_the_players_own_money_unless_told_otherwise():
    own = va.series(1, 1000, 100, 900, 20)
    assert own.bankroll == 1000
    assert (round(own.p_ahead, 4), round(own.p_ruined, 4)) == (0.1912, 0.8006)
    assert round(own.expected_sessions, 2) == 7.73
    unlimited = va.series(1, 1000, 100, 900, 20, bankroll=math.inf)
    assert unlimited.bankroll == math.inf
    assert (round(unlimited.p_ahead, 4), unlimited.q05) == (0.4250, -2602.0)


@pytest.mark.parametrize(
    "figures,sessions,ruin",
    [
        ((1, 1000, 100, 900), 20, 0.01),
        ((1, 100, 10, 20), 30, 0.2),
        ((0.5, 50, 5.25, 12.75), 8, 0.05),
    ],
)
def test_the_bankroll_for_a_chance_of_ruin_is_the_least_to_the_cent(figures, sessions, ruin):
    found = va.bankroll_for(*figures, sessions, ruin=ruin)
    assert found.p_ruined <= ruin
    again = va.series(*figures, sessions, bankroll=found.bankroll)
    assert again.p_ruined == found.p_ruined and again.p_ahead == found.p_ahead
    # A cent less runs short more often.
    poorer = va.series(*figures, sessions, bankroll=round(found.bankroll - 0.01, 2))
    assert poorer.p_ruined > ruin


def test_the_bankroll_for_a_chance_of_ruin_at_the_sample_setting():
    assert va.bankroll_for(1, 1000, 100, 900, 20, ruin=0.01).bankroll == 4685
    # One session never runs short before the last: the loss limit is enough.
    assert va.bankroll_for(1, 1000, 100, 900, 1).bankroll == 900
    for ruin in (0, 1, 1.5, -0.1):
        with pytest.raises(ValueError, match="ruin must be a chance between 0 and 1"):
            va.bankroll_for(1, 1000, 100, 900, 20, ruin=ruin)
