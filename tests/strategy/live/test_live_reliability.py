"""Bad inputs to live play and its repeated calls: every parameter of
Vantorix_Strategy, read_data_from_file and process_data, and the host's answers,
give a clear error or a sound result (never a hang: every host here is bounded),
and thousands of sessions, on success and on every error path, leave nothing
behind."""

import datetime
import gc
import json
import math
import os
import sys
import types
from decimal import Decimal

import pytest

from support.fresh import run_fresh
from support.live_fakes import (
    RECORD,
    FailingWindow,
    FakeClock,
    FastTable,
    FastWindow,
    HostFault,
    leave,
)
from support.paths import FAKE_HOST, TESTS
from support.tracebacks import entry_names

HUGE = 10**400  # an int no float can hold


def notes(error):
    return getattr(error, "__notes__", [])


def label(live):
    ((record,),) = live.log.of("save_data")
    return record[7]


NUMBER_NOTE = (
    "while taking the settings from number: 0, or a (range choice, switch choice, play mode) triple"
)
STAKE = "; the base stake must be a positive amount"
NOT_AMOUNT = "must be an int or a float, got "
BEYOND = " is an int beyond a float's range"
NOT_FINITE = " must be a finite number, got "
NOT_RANGE = "the range choice must be 'low', 'high' or 'FTW', got "
NOT_PATH = "expected str, bytes or os.PathLike object, not "

PLAY, READ, PROCESS = "Vantorix_Strategy", "read_data_from_file", "process_data"

# (entry point, its arguments, the error, a part of its text[, its note]). A
# session's arguments are keywords over the defaults with number=0 unless they
# name one; the others' are positional. Each is refused in the entry point's own
# body, before any host call and before the settings step could consume the record.
REFUSALS = [
    (PLAY, dict(base_unit=None), TypeError, "base_unit " + NOT_AMOUNT + "None"),
    (PLAY, dict(base_unit="1"), TypeError, "base_unit " + NOT_AMOUNT + "'1'"),
    (PLAY, dict(base_unit=True), TypeError, "base_unit " + NOT_AMOUNT + "True"),
    (PLAY, dict(base_unit=Decimal("1")), TypeError, "base_unit " + NOT_AMOUNT + "Decimal('1')"),
    (PLAY, dict(base_unit=HUGE), ValueError, "base_unit" + BEYOND),
    (PLAY, dict(base_unit=0), ValueError, "round(3 * base_unit, 2) of 0" + STAKE),
    (PLAY, dict(base_unit=-1), ValueError, "round(3 * base_unit, 2) of -3" + STAKE),
    (PLAY, dict(base_unit=math.nan), ValueError, "round(3 * base_unit, 2) of nan" + STAKE),
    (PLAY, dict(base_unit=0.001), ValueError, "round(3 * base_unit, 2) of 0.0" + STAKE),
    (PLAY, dict(base_unit=math.inf), ValueError, "round(3 * base_unit, 2) of inf" + STAKE),
    (
        PLAY,
        dict(base_unit=1e308),
        ValueError,
        "base_unit 1e+308 gives a base stake round(3 * base_unit, 2) of inf" + STAKE,
    ),
    (PLAY, dict(initial_balance="100"), TypeError, "initial_balance " + NOT_AMOUNT + "'100'"),
    (
        PLAY,
        dict(initial_balance=Decimal("100")),
        TypeError,
        "initial_balance " + NOT_AMOUNT + "Decimal('100')",
    ),
    (PLAY, dict(initial_balance=-HUGE), ValueError, "initial_balance" + BEYOND),
    (PLAY, dict(initial_balance=math.nan), ValueError, "initial_balance" + NOT_FINITE + "nan"),
    (PLAY, dict(initial_balance=math.inf), ValueError, "initial_balance" + NOT_FINITE + "inf"),
    (PLAY, dict(initial_balance=-math.inf), ValueError, "initial_balance" + NOT_FINITE + "-inf"),
    (PLAY, dict(goal=None), TypeError, "goal " + NOT_AMOUNT + "None"),
    (PLAY, dict(goal=False), TypeError, "goal " + NOT_AMOUNT + "False"),
    (PLAY, dict(goal=Decimal("NaN")), TypeError, "goal " + NOT_AMOUNT + "Decimal('NaN')"),
    (PLAY, dict(goal=HUGE), ValueError, "goal" + BEYOND),
    (PLAY, dict(goal=math.inf), ValueError, "goal" + NOT_FINITE + "inf"),
    (PLAY, dict(goal=math.nan), ValueError, "goal" + NOT_FINITE + "nan"),
    (PLAY, dict(max_loss=[50]), TypeError, "max_loss " + NOT_AMOUNT + "[50]"),
    (PLAY, dict(max_loss=HUGE), ValueError, "max_loss" + BEYOND),
    (PLAY, dict(max_loss=math.nan), ValueError, "max_loss" + NOT_FINITE + "nan"),
    (PLAY, dict(max_loss=math.inf), ValueError, "max_loss" + NOT_FINITE + "inf"),
    (PLAY, dict(max_loss=-math.inf), ValueError, "max_loss" + NOT_FINITE + "-inf"),
    (PLAY, dict(number=None), TypeError, "'NoneType' object is not subscriptable", NUMBER_NOTE),
    (PLAY, dict(number=True), TypeError, "'bool' object is not subscriptable", NUMBER_NOTE),
    (PLAY, dict(number=math.nan), TypeError, "'float' object is not subscriptable", NUMBER_NOTE),
    (PLAY, dict(number=5), TypeError, "'int' object is not subscriptable", NUMBER_NOTE),
    (PLAY, dict(number=HUGE), TypeError, "'int' object is not subscriptable", NUMBER_NOTE),
    (
        PLAY,
        dict(number=Decimal(1)),
        TypeError,
        "'decimal.Decimal' object is not subscriptable",
        NUMBER_NOTE,
    ),
    (PLAY, dict(number=""), IndexError, "string index out of range", NUMBER_NOTE),
    (PLAY, dict(number=["low", "No"]), IndexError, "list index out of range", NUMBER_NOTE),
    (PLAY, dict(number="abc"), ValueError, NOT_RANGE + "'a'"),
    (PLAY, dict(number=[None, None, None]), ValueError, NOT_RANGE + "None"),
    (READ, (None,), TypeError, NOT_PATH + "NoneType"),
    (READ, (3.5,), TypeError, NOT_PATH + "float"),
    (READ, (["form_data.txt"],), TypeError, NOT_PATH + "list"),
    (READ, ("",), FileNotFoundError, "No such file or directory: ''"),
    (READ, ("form\0data.txt",), ValueError, "embedded null byte"),
    (READ, (".",), IsADirectoryError, "Is a directory: '.'"),
    (PROCESS, ([1, 2],), AttributeError, "'list' object has no attribute 'get'"),
    (PROCESS, ("low",), AttributeError, "'str' object has no attribute 'get'"),
    (PROCESS, (3,), AttributeError, "'int' object has no attribute 'get'"),
    (PROCESS, (None,), AttributeError, "'NoneType' object has no attribute 'get'"),
    (PROCESS, (True,), AttributeError, "'bool' object has no attribute 'get'"),
    (PROCESS, (Decimal("1"),), AttributeError, "'decimal.Decimal' object has no attribute 'get'"),
]


def refusal_id(row):
    def shown(value):
        if type(value) is int and abs(value) == HUGE:
            return "-HUGE" if value < 0 else "HUGE"
        return repr(value)

    entry, args = row[:2]
    if isinstance(args, dict):
        return f"{entry}({', '.join(f'{k}={shown(v)}' for k, v in args.items())})"
    return f"{entry}({', '.join(shown(v) for v in args)})"


@pytest.mark.parametrize(
    "entry,args,error,message,note",
    [(*row, None)[:5] for row in REFUSALS],
    ids=[refusal_id(row) for row in REFUSALS],
)
def test_what_cannot_be_played_is_refused_before_anything(
    live, settings, entry, args, error, message, note
):
    # Refused later, a Decimal or an int beyond a float would meet the floats
    # of a credit with stakes laid, and a NaN or infinite figure would be booked.
    leave(settings, json.dumps(RECORD))
    with pytest.raises(error) as caught:
        if entry == PLAY:
            live.play(**{"number": 0, **args})
        else:
            getattr(live.vx, entry)(*args)
    assert message in str(caught.value)
    names = entry_names(caught.value)
    assert names[-1] == f"Vantorix.{entry}"  # raised in its own body
    assert [n for n in names if n.startswith("Vantorix.")] == [names[-1]]
    assert notes(caught.value) == ([note] if note else [])
    assert live.log == []
    assert json.loads(settings.read_text()) == RECORD  # the record is left for the next session


@pytest.mark.parametrize(
    "args,results,expected",
    [
        (
            dict(initial_balance=0, goal=4),
            [5],
            "Won",
        ),  # a balance below zero is the host's to allow
        (dict(initial_balance=-0.0, goal=4), [5], "Won"),
        (dict(max_loss=0), [], "Tied"),
        (dict(max_loss=-10), [], "Tied"),
        (dict(goal=1e300), [20] * 4, "Lost"),
        (dict(goal=-1e300), [], "Won"),
        (dict(base_unit=10**15), [], "Table Limit"),  # a half bet of 2e15: no stake is laid
        (dict(base_unit=0.005, goal=0.01), [5], "Won"),  # a base stake of 0.01 (round(0.015, 2))
    ],
)
def test_extreme_amounts_that_can_be_played(live, args, results, expected):
    live.host(results=results)
    assert live.play(**args) is None
    assert label(live) == expected


ODD = [None, "", True, HUGE, math.nan, Decimal("1"), ["a", "list"], object()]


@pytest.mark.parametrize("value", ODD, ids=repr)
@pytest.mark.parametrize(
    "name,positions",
    [
        ("casino", {"max_bets": 0, "find_best_combination": 0, "send_email": 0}),
        ("table", {"can_I_bet": 1, "result_check": 1, "send_email": 1}),
        ("currency", {"find_best_combination": 2, "click_at_base_unit": 2, "send_email": 4}),
        ("to_addr", {"send_email": 2}),
        ("version", {"find_best_combination": 4, "click_at_base_unit": 6}),
    ],
)
def test_opaque_arguments_reach_the_host_as_they_are(live, name, positions, value):
    live.host(results=[5], la_partage=["Paris"])
    assert live.play(goal=1, **{name: value}) is None
    assert label(live) == "Won"
    for op, position in positions.items():
        assert live.log.of(op) and all(args[position] is value for args in live.log.of(op)), op


@pytest.mark.parametrize(
    "number,half",
    [
        (("high", "No", "Conservative"), "click_on_second_half"),
        ({0: "low", 1: "Yes", 2: "Normal"}, "click_on_first_half"),
        (["FTW", None, None], "click_on_first_half"),
        (Decimal(0), "click_on_second_half"),  # equal to 0: the settings file, which says "high"
        (False, "click_on_second_half"),
    ],
)
def test_numbers_that_play(live, settings, number, half):
    leave(settings, json.dumps(RECORD))
    live.host(results=[5, 5] if half == "click_on_first_half" else [25])
    assert live.play(number=number, goal=1) is None
    assert live.log.names().count(half) == 1


@pytest.mark.parametrize(
    "value,window",
    [
        (None, False),
        ("", False),
        (0.0, False),
        (Decimal(0), False),
        ("no", True),
        (math.nan, True),
        ([0], True),
    ],
)
def test_live_stats_is_a_truth_value(live, value, window):
    live.host(results=[5])
    assert live.play(goal=1, liveStats=value) is None
    assert ("run" in live.log.names()) is window


def test_a_live_stats_without_a_truth_fails_before_any_host_call(live):
    class Undecided:
        def __bool__(self):
            raise HostFault("no truth")

    with pytest.raises(HostFault):
        live.play(liveStats=Undecided())
    assert live.log == []


@pytest.mark.parametrize(
    "op,answer,error,message",
    [
        ("max_bets", [1, 2], IndexError, "list index out of range"),
        ("max_bets", None, TypeError, "'NoneType' object is not subscriptable"),
        (
            "max_bets",
            "1234567",
            TypeError,
            "'<=' not supported between instances of 'float' and 'str'",
        ),
        (
            "find_best_combination",
            [(1, 2)],
            AttributeError,
            "'list' object has no attribute 'items'",
        ),
        (
            "find_best_combination",
            None,
            AttributeError,
            "'NoneType' object has no attribute 'items'",
        ),
        (
            "find_best_combination",
            {1: 2.0},
            TypeError,
            "the click count 2.0 of chip 1 is not a whole number",
        ),
        (
            "find_best_combination",
            {1: "2"},
            TypeError,
            "the click count '2' of chip 1 is not a whole number",
        ),
        (
            "find_best_combination",
            {5: 1, 1: -1},
            ValueError,
            "the click count -1 of chip 1 is negative",
        ),
        ("find_best_combination", {1: HUGE}, OverflowError, ""),
        ("result_check", 37, ValueError, "the winning number 37 is not an int from 0 to 36"),
        ("result_check", -1, ValueError, "the winning number -1 is not an int from 0 to 36"),
        ("result_check", HUGE, ValueError, "is not an int from 0 to 36"),
        ("result_check", "5", TypeError, "the winning number '5' is not an int from 0 to 36"),
        ("result_check", None, TypeError, "the winning number None is not an int from 0 to 36"),
        ("result_check", 5.0, TypeError, "the winning number 5.0 is not an int from 0 to 36"),
        ("result_check", True, TypeError, "the winning number True is not an int from 0 to 36"),
        ("la_partage_tables", None, TypeError, "argument of type 'NoneType' is not iterable"),
    ],
)
@pytest.mark.parametrize("option", ["low", "FTW"])
def test_host_answers_that_cannot_be_used(live, op, answer, error, message, option):
    # Taken as they come, a winning number such as 37, "5" or None would be
    # booked as a miss, and a negative click count as a stake laid that never was.
    live.host(results=[5, 5], answer=lambda name, value: answer if name == op else value)
    with pytest.raises(error) as caught:
        live.play(number=[option, "No", "Conservative"])
    assert message in str(caught.value)
    assert notes(caught.value) == [f"while using the answer of Spinwright.{op}"]
    names = live.log.names()
    assert names[-1] == op  # nothing after the answer that could not be used
    if op == "find_best_combination":
        assert "click_at_base_unit" not in names  # no part of the bet laid


def test_an_error_that_takes_no_note_goes_on_as_it_is(live):
    class NoNotes(Exception):
        def add_note(self, note):
            raise RuntimeError("no notes here")

    class Undecided:
        def __bool__(self):
            raise NoNotes("no truth")

    live.host(answer=lambda name, value: Undecided() if name == "is_light" else value)
    with pytest.raises(NoNotes) as caught:
        live.play()
    assert notes(caught.value) == [] and caught.value.__context__ is None
    assert entry_names(caught.value)[-2] == "Vantorix.Vantorix_Strategy"


@pytest.mark.parametrize(
    "op,answer,expected",
    [
        ("max_bets", {0: 1000, 6: 1000}, "Won"),
        ("max_bets", [math.nan] * 7, "Tied"),  # no half bet is within a NaN limit
        ("find_best_combination", {2: 1, 1: 0}, "Won"),
        ("find_best_combination", {1: True}, "Won"),
        ("format_time", None, "Won"),
    ],
)
def test_host_answers_that_are_odd_but_usable(live, op, answer, expected):
    live.host(results=[5], answer=lambda name, value: answer if name == op else value)
    assert live.play(goal=1) is None
    assert label(live) == expected


@pytest.mark.parametrize(
    "ranges,error,message",
    [
        (([1, 2], None), TypeError, "argument of type 'NoneType' is not iterable"),
        ("ab", TypeError, "'in <string>' requires string as left operand, not int"),
    ],
)
def test_a_replaced_get_ranges_that_gives_no_layout(live, monkeypatch, ranges, error, message):
    monkeypatch.setattr(live.vx, "get_ranges", lambda option: ranges)
    live.host(results=[5])
    with pytest.raises(error, match=message) as caught:
        live.play()
    assert notes(caught.value) == ["while using the answer of get_ranges"]


def test_a_descriptor_is_not_a_settings_file(vx, tmp_path):
    # os.stat and open take a descriptor too, and reading one would close it,
    # the caller's own (0 and True are standard input and output).
    path = tmp_path / "form_data.txt"
    path.write_text(json.dumps(RECORD))
    fd = os.open(path, os.O_RDONLY)
    try:
        for descriptor in (fd, True, 0):
            with pytest.raises(TypeError, match="expected str, bytes or os.PathLike object"):
                vx.read_data_from_file(descriptor)
        os.fstat(fd)  # still open
    finally:
        os.close(fd)


@pytest.mark.parametrize(
    "content,outcome",
    [
        (b'{"a": "\xff"}', UnicodeDecodeError),
        (b"[" * 100_000, RecursionError),
        (b"9" * 5000, ValueError),  # beyond the interpreter's digit limit for ints
        (b"NaN", "nan"),
        (b"-Infinity", -math.inf),
        (b"1e999", math.inf),
        (b'"' + b"x" * 1_000_000 + b'"', "x" * 1_000_000),
    ],
)
def test_read_data_from_file_of_odd_contents(vx, tmp_path, content, outcome):
    path = tmp_path / "form_data.txt"
    path.write_bytes(content)
    if isinstance(outcome, type):
        with pytest.raises(outcome):
            vx.read_data_from_file(str(path))
    elif outcome == "nan":
        assert math.isnan(vx.read_data_from_file(path))
    else:
        assert vx.read_data_from_file(os.fsencode(path)) == outcome


class Record:
    """A record whose get is whatever the test makes it."""

    def __init__(self, get):
        self.get = get


@pytest.mark.parametrize(
    "data,outcome",
    [
        (Record(get=None), TypeError),
        (Record(get=lambda key: 1 / 0), ZeroDivisionError),
        ({"option_menu_vantorix_your_range": ["x"], "option_menu_mode": HUGE}, (["x"], None, HUGE)),
        (Record(get=lambda key: key[-4:]), ("ange", "itch", "mode")),
    ],
)
def test_process_data_of_odd_records(vx, data, outcome):
    if isinstance(outcome, type):
        with pytest.raises(outcome):
            vx.process_data(data)
    else:
        result = vx.process_data(data)
        assert type(result) is tuple and result == outcome


# Repeated calls, against the fakes that keep nothing (support.live_fakes), so
# that whatever a session leaves behind shows in the interpreter's counts.

MISSING = object()


def leak_report(folder, times):
    """Runs every case `times` times (fewer for the slow ones) after a warm-up,
    in this interpreter, and gives per case the change in allocated blocks and
    in the reference counts of the arguments. Replaces the module's bindings
    for good: it is meant for a fresh interpreter."""
    import Vantorix as vx

    os.environ["APPDATA"] = str(folder)
    settings = folder / "Brisklot_Roulette" / "form_data.txt"
    settings.parent.mkdir(exist_ok=True)
    day = datetime.datetime(2026, 3, 5)
    vx.datetime = types.SimpleNamespace(now=lambda: day)
    vx.random = types.SimpleNamespace(choice=lambda seq: "high")
    window, failing_window = (
        types.SimpleNamespace(LiveGraph=w) for w in (FastWindow, FailingWindow)
    )
    # Arguments made at run time, so that none is immortal or shared with a
    # constant, and their reference counts mean something.
    text = lambda s: "".join(list(s))
    casino, table, currency, to_addr, version = map(
        text, ["Casino", "Paris", "EUR", "player@mail.test", "v2"]
    )
    base_unit, initial_balance, goal, max_loss = map(float, ["1", "100", "10", "50"])
    number, live_stats = [text("low"), text("Yes"), text("Conservative")], [1]
    file_path, record = str(settings), dict(RECORD)
    watched = [
        casino,
        table,
        currency,
        base_unit,
        initial_balance,
        goal,
        max_loss,
        number,
        to_addr,
        version,
        live_stats,
        file_path,
        record,
    ]
    figures = dict(
        casino=casino,
        table=table,
        currency=currency,
        base_unit=base_unit,
        initial_balance=initial_balance,
        goal=goal,
        max_loss=max_loss,
        number=number,
        to_addr=to_addr,
        version=version,
        liveStats=live_stats,
    )

    def session(host=None, graph=window, clock=None, file=None, **changes):
        host, clock = host or FastTable(), clock or FakeClock()
        args = tuple({**figures, **changes}.values())

        def call():
            host.reset()
            clock.reset()
            vx.Spinwright, vx.Live_Graph, vx.time = host, graph, clock
            if file is MISSING:
                settings.unlink(missing_ok=True)
            elif file is not None:
                settings.write_text(file)
            return vx.Vantorix_Strategy(*args)

        return call

    def reading(content, path=file_path):
        def call():
            settings.write_text(content)
            return vx.read_data_from_file(path)

        return call

    def write_partial():
        settings.write_text('{"option_menu_mode": "Cons')

    # name: (call, what it returns or raises, a share of `times` for slow ones)
    cases = {
        "a session": (session(), None),
        "from the settings file": (session(number=0, file=json.dumps(RECORD)), None, 10),
        '"FTW" on a 0': (session(number=["FTW", "No", "Normal"]), None),
        "too few arguments": (lambda: vx.Vantorix_Strategy(casino, table), TypeError),
        "a keyword repeated": (lambda: vx.Vantorix_Strategy(casino, casino=casino), TypeError),
        "an unknown keyword": (lambda: vx.Vantorix_Strategy(**figures, bet=base_unit), TypeError),
        "an amount of another type": (session(base_unit=Decimal(1)), TypeError),
        "an int beyond a float": (session(goal=HUGE), ValueError),
        "an unplayable base stake": (session(base_unit=0.001), ValueError),
        "a NaN goal": (session(goal=math.nan), ValueError),
        "a bad range choice": (session(number=["Low", "No", "x"]), ValueError),
        "a number that is no triple": (session(number=base_unit), TypeError),
        "is_light raising": (session(FastTable(fail="is_light")), HostFault),
        "a click raising": (session(FastTable(fail="click_on_twelve")), HostFault),
        "result_check raising": (session(FastTable(fail="result_check")), HostFault),
        "save_data raising": (session(FastTable(fail="save_data")), HostFault),
        "the window raising": (session(graph=failing_window), HostFault),
        "the clock raising": (session(clock=FakeClock(fail=True)), HostFault),
        "no settings file": (session(number=0, file=MISSING), FileNotFoundError, 10),
        "a malformed settings file": (session(number=0, file="{"), json.JSONDecodeError, 10),
        "a record that never decodes": (
            session(number=0, file="", clock=FakeClock(on_sleep=write_partial)),
            json.JSONDecodeError,
            50,
        ),  # 20 reads of the file in each
        "a record that is no mapping": (session(number=0, file="[1, 2]"), AttributeError, 10),
        "a winning number of 37": (session(FastTable(result=37)), ValueError),
        "a negative click count": (session(FastTable(chips={1: -1})), ValueError),
        "a short list of limits": (session(FastTable(max_bets=[1])), IndexError),
        "read: a record": (reading(json.dumps(RECORD)), dict, 10),
        "read: an empty file": (reading(""), type(None), 10),
        "read: malformed": (reading("[1,"), json.JSONDecodeError, 10),
        "read: no file": (lambda: vx.read_data_from_file(file_path + "x"), FileNotFoundError),
        "read: not a path": (lambda: vx.read_data_from_file(base_unit), TypeError),
        "process": (lambda: vx.process_data(record), tuple),
        "process: no mapping": (lambda: vx.process_data(number), AttributeError),
        "process: get raising": (lambda: vx.process_data(Record(get=FastTable().fault)), HostFault),
    }

    def outcome(call):
        try:
            return type(call())
        except Exception as e:
            return type(e)

    def repeat(call, n):
        for _ in range(n):
            try:
                call()
            except Exception:
                pass

    def counts():
        # The interpreter's attribute cache keeps the last name looked up in
        # each of its slots, and io and codecs look names up by texts they
        # make afresh: cleared, it holds none of them.
        sys._clear_type_cache()
        gc.collect()
        return sys.getallocatedblocks(), [sys.getrefcount(a) for a in watched]

    for name, (call, expected, *_) in cases.items():
        # each takes the way it is named for; the session's own result is None
        got = outcome(call)
        assert got is (type(None) if expected is None else expected), (name, got)
    report = {}
    for name, (call, _, *share) in cases.items():
        n = times // (share[0] if share else 1)
        repeat(call, n)  # warm-up: free lists, caches
        blocks, refs = counts()
        repeat(call, n)
        after_blocks, after_refs = counts()
        report[name] = [n, after_blocks - blocks, [a - b for a, b in zip(after_refs, refs)]]
    return report


def test_thousands_of_calls_leave_nothing_behind(tmp_path):
    # Under the sanitizers the interpreter's allocator is switched off (no
    # blocks to count), so only the reference counts tell; fewer calls there.
    times = 100 if os.environ.get("VANTORIX_SANITIZED") else 500
    result = run_fresh(
        f"""
        import json, pathlib
        from strategy.live import test_live_reliability as t
        print(json.dumps(t.leak_report(pathlib.Path({str(tmp_path)!r}), {times})))
    """,
        path=(FAKE_HOST, TESTS),
    )
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout.splitlines()[-1])
    # A reference kept per call shows as a block per call at least, 10 or more
    # for every case; the interpreter settles to within a few.
    leaks = {
        name: (n, blocks, refs)
        for name, (n, blocks, refs) in report.items()
        if blocks > 4 or any(refs)
    }
    assert leaks == {}
