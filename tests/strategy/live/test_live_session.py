"""Live play against a scripted host: the calls made, in order and with their
arguments, the light wait, the stop rules, laying the stake as chips and clicks,
settling with the shared bet rules, "FTW", la partage, and what the host's
answers and the replaced module functions can break."""

import pytest

from support.live_fakes import ScriptEnded, end_calls, typed
from support.tracebacks import entry_names

C, T = "Casino", "Table 7"


def strategy_entry(exc):
    """The entry right below the caller of Vantorix_Strategy (the harness's play)."""
    names = entry_names(exc)
    return names[names.index("play") + 1]


def test_a_whole_session_call_by_call(live):
    # A miss (97 stays an int), then a dozen win that reaches the goal; the
    # first spin closes only at the second question.
    live.host(bet_time_closed=[False], results=[20, 5])
    assert live.play(goal=4, liveStats=True) is None
    lay = lambda amount, balance, click: [
        ("find_best_combination", (C, T, "EUR", amount, "v2"), {}),
        ("click_at_base_unit", (C, T, "EUR", amount, balance, 100, "v2"), {}),
        click,
        ("sleep", (0.01,), {}),
    ]
    first_half = ("click_on_first_half", (C, T), {})
    first_dozen = ("click_on_twelve", (C, T, 1), {})
    expected = [
        ("time", (), {}),
        ("is_light", (C, T), {}),
        ("LiveGraph", ("Live Stats", "Vantorix", "assets/Spinwright_logo.ico", 100), {}),
        ("update_graph", ("Vantorix", [0], [100], 0), {}),
        ("keep_alive", (), {}),
        ("max_bets", (C, T), {}),
        ("can_I_bet", (C, T), {}),
        ("update_graph", ("Vantorix", [0], [100], 3), {}),
        ("keep_alive", (), {}),
        *lay(2.0, 100, first_half),
        *lay(1.0, 100, first_dozen),
        ("sleep", (1,), {}),
        ("bet_time_closed", (C, T), {}),
        ("sleep", (1,), {}),
        ("bet_time_closed", (C, T), {}),
        ("can_I_bet", (C, T), {}),
        ("result_check", (C, T, 1), {}),
        ("la_partage_tables", (), {}),
        ("max_bets", (C, T), {}),
        ("can_I_bet", (C, T), {}),
        ("update_graph", ("Vantorix", [0, 1], [100, 97], 6), {}),
        ("keep_alive", (), {}),
        *lay(4.0, 97, first_half),
        *lay(2.0, 97, first_dozen),
        ("sleep", (1,), {}),
        ("bet_time_closed", (C, T), {}),
        ("can_I_bet", (C, T), {}),
        ("result_check", (C, T, 1), {}),
        ("la_partage_tables", (), {}),
        # 105.0 reaches 100 + 4: the goal rule ends the loop before max_bets
        *end_calls([0, 1, 2], [100, 97, 105.0], "Won", 3, goal=4),
    ]
    for i, (got, want) in enumerate(zip(live.log, expected)):
        assert typed(got) == typed(want), i
    assert len(live.log) == len(expected)
    # The window is fed the session's own two lists, the ones later stored.
    window = live.graph.windows[0]
    spins, balances = live.log.saved_lists
    assert all(s is spins and b is balances for s, b in window.lists[1:])


@pytest.mark.parametrize(
    "light,expected",
    [
        ([], ["is_light"]),
        (
            [True],
            [
                "is_light",
                "mute",
                "speak_message",
                ("sleep", 7),
                "speak_message",
                ("sleep", 0.1),
                "is_light",
            ],
        ),
        (
            [True, True, True],
            [
                "is_light",
                "mute",
                "speak_message",
                ("sleep", 7),
                "speak_message",
                ("sleep", 0.1),
                "is_light",
                ("sleep", 0.1),
                "is_light",
                ("sleep", 0.1),
                "is_light",
            ],
        ),
    ],
)
def test_light_wait_mutes_once_speaks_twice_and_pauses(live, light, expected):
    live.host(is_light=light)
    live.play(goal=0)
    start = live.log.names().index("is_light")
    end = live.log.names().index("time", start)
    seen = [(n, a[0]) if n == "sleep" else n for n, a, _ in live.log[start:end]]
    assert seen == expected


@pytest.mark.parametrize(
    "args,limits,rounds,label",
    [
        # the stake 3 does not fit above 100 - 2: nothing is played
        (dict(max_loss=2), [1000] * 7, 0, "Tied"),
        (dict(goal=0), [1000] * 7, 0, "Won"),
        (dict(goal=-5), [1000] * 7, 0, "Won"),
        # stake 150: the half bet 100.0 is within the limit of 100
        (dict(base_unit=50, initial_balance=1000, max_loss=500), [20] * 6 + [100], 1, "Won"),
        # stake 151.5: the half bet 101.0 is not
        (
            dict(base_unit=50.5, initial_balance=1000, max_loss=500),
            [20] * 6 + [100],
            0,
            "Table Limit",
        ),
        (dict(base_unit=50.5, initial_balance=1000, max_loss=500), [30] * 6 + [100], 0, "Tied"),
    ],
)
def test_stop_rules(live, args, limits, rounds, label):
    live.host(max_bets=limits, results=[5])
    live.play(**args)
    assert len(live.log.of("result_check")) == rounds
    assert len(live.log.of("can_I_bet")) == 2 * rounds
    assert live.log.of("save_data")[0][0][7] == label
    if "goal" in args:  # the goal rule fails before max_bets is asked
        assert live.log.of("max_bets") == []


@pytest.mark.parametrize(
    "base_unit,option,amounts,clicks",
    [
        (1, "low", [2.0, 1.0], [("click_on_first_half", (C, T)), ("click_on_twelve", (C, T, 1))]),
        (
            1 / 3,
            "low",
            [0.67, 0.33],
            [("click_on_first_half", (C, T)), ("click_on_twelve", (C, T, 1))],
        ),
        (1, "high", [2.0, 1.0], [("click_on_second_half", (C, T)), ("click_on_twelve", (C, T, 3))]),
    ],
)
def test_the_stake_is_laid_half_bet_first(live, base_unit, option, amounts, clicks):
    live.host(results=[])
    with pytest.raises(ScriptEnded):
        live.play(base_unit=base_unit, number=[option, "No", "Conservative"])
    assert typed([a[3] for a in live.log.of("find_best_combination")]) == typed(amounts)
    clicked = [(n, a) for n, a, _ in live.log if n.startswith("click_on")]
    assert clicked == clicks


def test_each_chip_is_selected_then_clicked_count_times(live):
    live.host(results=[], combination=lambda amount: {5: 2, 1: 1} if amount == 2.0 else {})
    with pytest.raises(ScriptEnded):
        live.play(base_unit=1)
    placing = [
        (n, a)
        for n, a, _ in live.log
        if n in ("click_at_base_unit", "click_on_first_half", "sleep")
    ]
    assert placing[:7] == [
        ("click_at_base_unit", (C, T, "EUR", 5, 100, 100, "v2")),
        ("click_on_first_half", (C, T)),
        ("sleep", (0.01,)),
        ("click_on_first_half", (C, T)),
        ("sleep", (0.01,)),
        ("click_at_base_unit", (C, T, "EUR", 1, 100, 100, "v2")),
        ("click_on_first_half", (C, T)),
    ]


def test_a_round_without_betting_lays_records_and_deducts_nothing(live):
    live.host(can_I_bet=[False, False], results=[5])
    live.play(goal=1)
    names = live.log.names()
    first_lay = names.index("find_best_combination")
    assert [
        n for n in names[:first_lay] if n in ("max_bets", "can_I_bet", "sleep", "bet_time_closed")
    ] == [
        "max_bets",
        "can_I_bet",
        "sleep",
        "max_bets",
        "can_I_bet",
        "sleep",
        "max_bets",
        "can_I_bet",
    ]
    assert typed(live.placed()) == typed([{"amounts": [2.0, 1.0], "balance": 100}])
    spins, balances = live.log.saved_lists
    assert typed(spins) == typed([0, 1]) and typed(balances) == typed([100, 104.0])


def test_a_laid_stake_is_settled_before_anything_else(live):
    # Deducted, 100 - 3 = 97 would fail the loss rule (floor 97 + stake 3), and
    # the spin closes late: the loop keeps asking until it can settle.
    live.host(can_I_bet=[True, False], bet_time_closed=[False, False], results=[5])
    live.play(max_loss=3, goal=3)
    names = live.log.names()
    settle = names.index("result_check")
    after_lay = max(i for i, n in enumerate(names[:settle]) if n.startswith("click_on")) + 2
    assert [(n, a) for n, a, _ in live.log[after_lay : settle + 1]] == [
        ("sleep", (1,)),
        ("bet_time_closed", (C, T)),
        ("sleep", (1,)),
        ("bet_time_closed", (C, T)),
        ("sleep", (1,)),
        ("bet_time_closed", (C, T)),
        ("can_I_bet", (C, T)),
        ("sleep", (1,)),
        ("bet_time_closed", (C, T)),
        ("can_I_bet", (C, T)),
        ("result_check", (C, T, 1)),
    ]
    assert live.log.of("save_data")[0][0][6:8] == [104.0, "Won"]


def placings(log):
    """(balance, stake, half) at each laid stake, from the window's feed and the clicks."""
    seen = []
    for name, args, _ in log:
        if name == "update_graph" and args[3] != 0:  # the opening and final points show 0
            seen.append([args[2][-1], args[3], None])
        elif name in ("click_on_first_half", "click_on_second_half") and seen[-1][2] is None:
            seen[-1][2] = "low" if name == "click_on_first_half" else "high"
    return [tuple(p) for p in seen]


@pytest.mark.parametrize(
    "case,results,args,after",
    [
        ("a dozen win is a new high", [7], {}, [(104.0, 3, "low")]),
        (
            "the switch changes sides at a new high",
            [7],
            dict(number=["low", "Yes", "x"]),
            [(104.0, 3, "high")],
        ),
        ("the rest of the half, also a new high", [15], {}, [(101.0, 3, "low")]),
        ("a miss doubles; an int balance stays an int", [20], {}, [(97, 6, "low")]),
        ("zero is a miss", [0], {}, [(97, 6, "low")]),
        ("recovery in Conservative mode", [0, 15], {}, [(97, 6, "low"), (99.0, 3, "low")]),
        (
            "no recovery in another mode",
            [0, 15],
            dict(number=["low", "No", "Normal"]),
            [(97, 6, "low"), (99.0, 6, "low")],
        ),
        (
            "no switch below the high",
            [20, 15],
            dict(number=["low", "Yes", "Conservative"]),
            [(97, 6, "low"), (99.0, 3, "low")],
        ),
        (
            "high plays 19 to 36",
            [25, 19],
            dict(number=["high", "No", "Conservative"]),
            [(104.0, 3, "high"), (105.0, 3, "high")],
        ),
        ("la partage refunds half the half bet", [0], dict(table="Paris"), [(98.0, 6, "low")]),
        ("no refund at another table", [0], {}, [(97, 6, "low")]),
    ],
)
def test_settling(live, case, results, args, after):
    live.host(results=results, la_partage=["Paris"])
    with pytest.raises(ScriptEnded):
        live.play(liveStats=True, **args)
    assert typed(placings(live.log)) == typed([(100, 3, args.get("number", ["low"])[0])] + after)
    assert len(live.log.of("la_partage_tables")) == len(results)


def test_la_partage_refund_leaves_the_balance_in_cents(live):
    # Stake 0.6: 0.7 - 0.6 gives 0.1 and the refund is 0.2; 0.1 + 0.2 alone
    # would carry binary noise.
    assert 0.1 + 0.2 != 0.3
    live.host(results=[0], la_partage=[T])
    with pytest.raises(ScriptEnded):
        live.play(base_unit=0.2, initial_balance=0.7, max_loss=5, goal=5, liveStats=True)
    assert typed(placings(live.log)) == typed([(0.7, 0.6, "low"), (0.3, 1.2, "low")])


@pytest.mark.parametrize(
    "first,picks,half",
    [
        (0, ["high"], "high"),
        (0, ["low"], "low"),
        (18, [], "low"),
        (1, [], "low"),
        (19, [], "high"),
        (36, [], "high"),
    ],
)
def test_ftw_is_resolved_from_the_last_number(live, first, picks, half):
    live.picks.extend(picks)
    live.host(results=[first])
    with pytest.raises(ScriptEnded):
        live.play(number=["FTW", "", "Conservative"])
    names = live.log.names()
    assert names.index("result_check") < names.index("find_best_combination")
    assert live.log.of("choice") == ([(["low", "high"],)] if picks else [])
    clicks = [n for n in names if n.startswith("click_on")]
    assert clicks[0] == ("click_on_first_half" if half == "low" else "click_on_second_half")


@pytest.mark.parametrize(
    "results,halves",
    [
        ([18, 30, 0, 5], ["low", "high", "high", "low"]),  # follows the winner; 0 keeps the half
        ([19, 5, 20], ["high", "low", "high"]),
    ],
)
@pytest.mark.parametrize("switch", ["Yes", "No"])
def test_after_ftw_the_half_follows_the_winner(live, results, halves, switch):
    live.host(results=results)
    with pytest.raises(ScriptEnded):
        live.play(number=["FTW", switch, "Conservative"], max_loss=90)
    clicks = [n for n in live.log.names() if n in ("click_on_first_half", "click_on_second_half")]
    assert clicks == [
        "click_on_first_half" if h == "low" else "click_on_second_half" for h in halves
    ]


def test_ftw_waits_for_the_first_laid_stake(live):
    live.host(can_I_bet=[False], results=[19, 25])
    live.play(number=["FTW", "No", "Conservative"], goal=3)
    names = live.log.names()
    assert names.index("sleep") < names.index("result_check")  # a round without betting first
    assert [n for n in names if n.startswith("click_on")] == [
        "click_on_second_half",
        "click_on_twelve",
    ]
    assert live.log.of("save_data")[0][0][6:8] == [104.0, "Won"]


@pytest.mark.parametrize(
    "ranges,error,message",
    [
        (None, TypeError, "cannot unpack non-iterable NoneType object"),
        (([1, 2],), ValueError, "need more than 1 value to unpack"),
        ((), ValueError, "need more than 0 values to unpack"),
        (([1], [2], [3]), ValueError, "too many values to unpack (expected 2)"),
    ],
)
def test_a_replaced_get_ranges_is_unpacked_like_the_host_expects(
    live, monkeypatch, ranges, error, message
):
    monkeypatch.setattr(live.vx, "get_ranges", lambda option: ranges)
    live.host(results=[5])
    with pytest.raises(error) as caught:
        live.play()
    assert str(caught.value) == message
    assert caught.value.__notes__ == ["while using the answer of get_ranges"]
    assert strategy_entry(caught.value) == "Vantorix.Vantorix_Strategy"
    assert live.log[-1][0] == "result_check"


def test_replaced_module_functions_are_honoured(live, monkeypatch):
    asked = []
    monkeypatch.setattr(live.vx, "get_ranges", lambda option: asked.append(option) or ([20], [21]))
    monkeypatch.setattr(live.vx, "ceil_to_precision", lambda value, precision: 30)
    # 20 is the "dozen" now, 21 the rest; 7 is a miss
    live.host(results=[7, 21])
    with pytest.raises(ScriptEnded):
        live.play()
    assert asked == ["low", "low"]
    # 97, then 97 - 6 + 8.0 = 99.0 and the replaced recovery stake of 30
    assert typed([p["balance"] for p in live.placed()]) == typed([100, 97, 99.0])
    assert live.log.of("find_best_combination")[-2][3] == 20.0


def test_chip_counts_that_are_not_pairs(live):
    class Odd:
        def items(self):
            return [(1, 2, 3)]

    live.host(combination=lambda amount: Odd())
    with pytest.raises(ValueError) as caught:
        live.play()
    assert str(caught.value) == "too many values to unpack (expected 2)"
