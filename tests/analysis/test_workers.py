"""The solves on several threads: the same figures, bit for bit, for any count
of workers; the groups a frontier's loss limits and a replay's states share
give the figures of the solves alone; the workers= keyword refused by name; a
setting past the cap that its first group lets through is refused before its
progress nears the end."""

import pytest

import vantorix_analysis as va

# Each large enough (over 65,536 states) for its solve to start its workers.
SETTINGS = [
    ((1, 5000, 500, 4500), {}),
    ((0.5, 2000, 200, 1800), {"la_partage": True}),
    ((0.5, 2000, 200, 1800), {"mode": "Aggressive", "max_half_bet": 200}),
]
COUNTS = [1, 2, 3, 8]


@pytest.mark.parametrize("figures,variant", SETTINGS)
def test_exact_gives_the_same_figures_for_any_count_of_workers(figures, variant):
    one = va.exact(*figures, workers=1, **variant)
    assert one.states > 65_536
    for workers in COUNTS[1:]:
        assert va.exact(*figures, workers=workers, **variant) == one, workers
    assert va.exact(*figures, **variant) == one  # the machine's cores


CALLS = {
    "frontier": lambda w: va.frontier(1, 2000, [100, 200], [900, 1800], workers=w),
    "exposure": lambda w: va.exposure(0.5, 2000, 200, 1800, workers=w),
    "plans": lambda w: va.plans(1, 5000, 500, 4500, workers=w),
    "chance_from": lambda w: va.chance_from(
        1, 5000, 500, 4500, balance=4990, high=5000, stake=6, workers=w
    ),
    "replay": lambda w: va.replay(1, 5000, 500, 4500, [5000, 4997, 4991, 5007], workers=w),
    "rank": lambda w: va.rank([1, 2], 5000, 500, 4500, results=True, workers=w),
}


@pytest.mark.parametrize("name", CALLS)
def test_every_solve_gives_the_same_figures_for_any_count_of_workers(name):
    one = CALLS[name](1)
    for workers in COUNTS[1:]:
        assert CALLS[name](workers) == one, workers


FIGURES = ("p_goal", "p_loss_limit", "p_table_limit", "expected_spins", "expected_staked")


@pytest.mark.parametrize(
    "unit,start,goals,losses,variant",
    [
        (1, 1000, [25, 100, 250], [45, 90, 450, 900], {}),
        (0.5, 300, [10, 30], [20, 40, 60, 300], {"la_partage": True}),
        (1.5, 1000, [50, 90], [100, 200, 400], {"mode": "Aggressive", "max_half_bet": 40}),
        (0.1, 100, [0.5, 5], [0.3, 3, 30, 150], {}),  # loss limits below the base stake too
    ],
)
def test_frontier_rows_that_share_groups_are_exact_bit_for_bit(unit, start, goals, losses, variant):
    # The loss limits reach the same rooms above their floors: each row takes
    # the groups the rows before it solved.
    rows = va.frontier(unit, start, goals, losses, **variant)
    for row in rows:
        single = va.exact(unit, start, row.goal, row.max_loss, **variant)
        for name in FIGURES:
            assert getattr(row, name) == getattr(single, name), (row.goal, row.max_loss, name)
        assert row.expected_result == single.expected_final_balance - round(start, 2)


def test_replay_rows_that_share_groups_are_the_chances_from_each_state():
    balances = [1000, 997, 991, 979, 1011, 1008, 1002, 1006]
    rows = va.replay(1, 1000, 100, 900, balances)
    assert len(rows) == len(balances)
    for row in rows:
        alone = va.chance_from(
            1, 1000, 100, 900, balance=row.balance, high=row.high, stake=row.stake
        )
        assert (row.p_goal, row.p_loss_limit, row.expected_final_balance) == (
            alone.p_goal,
            alone.p_loss_limit,
            alone.expected_final_balance,
        )


@pytest.mark.parametrize(
    "workers,error,text",
    [
        (0, ValueError, "workers must be a positive int, got 0"),
        (-2, ValueError, "workers must be a positive int, got -2"),
        (True, TypeError, "workers must be an int, not bool"),
        (2.0, TypeError, "workers must be an int, not float"),
        ("4", TypeError, "workers must be an int, not str"),
        (1025, ValueError, "workers 1025 is too many: at most 1024"),
    ],
)
def test_workers_is_refused_by_name(workers, error, text):
    for call in (
        lambda: va.exact(1, 100, 10, 50, workers=workers),
        lambda: va.frontier(1, 100, [10], [50], workers=workers),
        lambda: va.replay(1, 100, 10, 50, [100], workers=workers),
    ):
        with pytest.raises(error) as caught:
            call()
        assert text in str(caught.value)
    assert va.exact(1, 100, 10, 50, workers=None) == va.exact(1, 100, 10, 50, workers=1024)


@pytest.mark.parametrize("share,most", [(0.6, 0.55), (0.9, 0.75)])
def test_a_setting_the_first_group_lets_through_is_refused_before_its_progress_nears_the_end(
    share, most
):
    # The count from the first group stays within these caps; the groups
    # solved and the highs they reach pass them before the last group (at
    # 47% and 67% of the highs on one worker), and the fraction is meanwhile at
    # most the share of the cap used.
    states = va.exact(1, 1000, 1000, 900).states
    cap = int(share * states)
    for workers in (1, 8):
        seen = []
        with pytest.raises(va.StateCapError, match=f"more than {cap} states"):
            va.exact(1, 1000, 1000, 900, state_cap=cap, progress=seen.append, workers=workers)
        assert seen == sorted(seen)
        assert all(done < most for done in seen), (workers, seen)


def test_a_solve_on_several_workers_stops_when_its_callback_fails():
    told = []

    def fail(done):
        told.append(done)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        va.exact(0.5, 2000, 200, 1800, la_partage=True, workers=4, progress=fail)
    assert len(told) == 1
    # The workers were stopped and joined: the next solve has the figures of one.
    assert va.exact(0.5, 2000, 200, 1800, la_partage=True, workers=4) == va.exact(
        0.5, 2000, 200, 1800, la_partage=True, workers=1
    )
