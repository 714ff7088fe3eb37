"""The end of a live session: the final point, the result label, the duration,
the date, the stored lists and record, the summary e-mail and the window's run."""

import pytest

from support.live_fakes import SUPPORT, end_calls, leave, typed

C = "Casino"


def record(live):
    ((saved,),) = live.log.of("save_data")
    return saved


@pytest.mark.parametrize(
    "args,results,limit_0,label,limits_asked",
    [
        (dict(goal=0), [], 1000, "Won", 0),
        (dict(goal=-3), [], 1000, "Won", 0),
        (dict(goal=4), [5], 1000, "Won", 1),  # 104.0 is exactly 100 + 4
        # 97, then 91 with a stake of 12: 91 < 80 + 12
        (dict(max_loss=20), [20, 20], 1000, "Lost", 2),
        # no room for the first stake: the balance is the starting one, never "Lost"
        (dict(max_loss=2), [], 0.49, "Table Limit", 1),
        (dict(max_loss=2), [], 0.5, "Tied", 1),
    ],
)
def test_result_label(live, args, results, limit_0, label, limits_asked):
    live.host(results=results, max_bets=[limit_0] + [1000] * 6)
    live.play(**args)
    assert record(live)[7] == label
    assert len(live.log.of("max_bets")) == limits_asked


def test_a_session_without_rounds_stores_one_point(live):
    live.play(max_loss=2, initial_balance=100.004)
    spins, balances = live.log.saved_lists
    assert typed(spins) == typed([0]) and typed(balances) == typed([100.0])


def test_the_end_call_by_call(live):
    live.host(results=[20, 20])
    live.play(max_loss=20, liveStats=True)
    names = live.log.names()
    tail = live.log[names.index("result_check", names.index("result_check") + 1) + 2 :]
    spins, balances = live.log.saved_lists
    assert typed(list(tail)) == typed(end_calls([0, 1, 2], [100, 97, 91], "Lost", 2))
    # the lists stored are the very objects the window was fed
    window = live.graph.windows[0]
    assert window.lists[-1] == (spins, balances)
    assert window.lists[-1][0] is spins and window.lists[-1][1] is balances


def test_the_record_holds_the_figures_as_the_session_rounded_them(live):
    live.play(base_unit=0.5, initial_balance=100.456, goal=-1.005, max_loss=20.999)
    assert typed(record(live)) == typed(
        ["05/03/2026", C, "Vantorix", 0.5, 100.46, -1.0, 100.46, "Won", "0s"]
    )
    (email,) = live.log.of("send_email")
    assert typed(list(email[5:9])) == typed([0.5, 100.46, 100.46, -1.0])


@pytest.mark.parametrize(
    "start,end,seconds",
    [
        (1000.0, 1125.9, 125),
        (1000.0, 1000.99, 0),
        (5.5, 7.0, 1),
    ],
)
def test_duration_is_whole_seconds_toward_zero(live, start, end, seconds):
    live.clock.times = [start, end]
    live.play(goal=0)
    ((passed,),) = live.log.of("format_time")
    assert typed(passed) == typed(seconds)


def test_the_duration_leaves_out_the_settings_wait(live, settings):
    # time.time is first asked right after the settings step, so a record that
    # takes long to arrive does not count
    leave(settings, "")
    pauses = []

    def page_writes_late():
        pauses.append(1)
        if len(pauses) == 50:
            settings.write_text('{"option_menu_vantorix_your_range": "low"}')

    live.clock.on_sleep = page_writes_late
    live.play(number=0, goal=0)
    first_time = live.log.names().index("time")
    assert live.log[:first_time] == [("sleep", (0.1,), {})] * 50
    assert live.log.of("format_time") == [(0,)]


def test_the_date_is_the_local_day_month_year(live):
    live.play(goal=0)
    assert live.log.of("now") == [()]
    assert record(live)[0] == "05/03/2026"


def test_the_sender_address_is_a_setting(live, monkeypatch):
    live.play(goal=0)
    monkeypatch.delenv("VANTORIX_SUPPORT_ADDRESS")
    live.play(goal=0)
    first, second = [kwargs for name, _, kwargs in live.log if name == "send_email"]
    assert first == {"from_addr": SUPPORT}
    assert second == {"from_addr": "support@vantorix.example"}


def test_without_the_window_nothing_is_shown(live):
    live.host(results=[5])
    live.play(goal=1)
    assert not {"LiveGraph", "update_graph", "keep_alive", "run"} & set(live.log.names())
    assert live.log.names()[-1] == "send_email"
