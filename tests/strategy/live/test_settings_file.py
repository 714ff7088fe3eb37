"""The settings file the host's page leaves for the next session: its two
readers, the settings step of a session start, the wait for a record, and the
refusal of settings a session cannot play. The refusals of arguments before the
settings step are in the bad-input table of test_live_reliability."""

import gc
import json
import os
import types
import warnings

import pytest

from support.live_fakes import RECORD, leave
from support.tracebacks import entry_names


def halves_laid(live):
    return [n for n in live.log.names() if n in ("click_on_first_half", "click_on_second_half")]


@pytest.mark.parametrize(
    "text,loaded",
    [
        ("{}", {}),
        ('{"a": [1, {"b": null}]}', {"a": [1, {"b": None}]}),
        ("null", None),
        ("[1, 2]", [1, 2]),
        ('"low"', "low"),
        ("3.5", 3.5),
        ("true", True),
    ],
)
def test_read_data_from_file_loads_one_json_value(vx, tmp_path, text, loaded):
    path = tmp_path / "form_data.txt"
    path.write_text(text)
    assert vx.read_data_from_file(str(path)) == loaded


def test_an_empty_file_gives_none_without_opening_it(vx, monkeypatch, tmp_path):
    asked = []
    fake_os = types.SimpleNamespace(
        stat=lambda p: asked.append(p) or types.SimpleNamespace(st_size=0)
    )
    monkeypatch.setattr(vx, "os", fake_os)
    missing = str(tmp_path / "not-there.txt")  # opening it would fail
    assert vx.read_data_from_file(missing) is None
    assert asked == [missing]


@pytest.mark.parametrize(
    "text,error",
    [
        (None, FileNotFoundError),
        ('{"option_menu_vantorix_your_range": "lo', json.JSONDecodeError),
        ("{} {}", json.JSONDecodeError),
    ],
)
def test_read_data_from_file_failures(vx, tmp_path, text, error):
    path = tmp_path / "form_data.txt"
    if text is not None:
        path.write_text(text)
    with pytest.raises(error) as caught:
        vx.read_data_from_file(str(path))
    assert entry_names(caught.value)[1] == "Vantorix.read_data_from_file"


def test_the_file_is_closed_when_it_does_not_decode(vx, tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text("{")
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        try:
            vx.read_data_from_file(str(path))
        except ValueError:
            pass
        gc.collect()
    assert not [w for w in seen if issubclass(w.category, ResourceWarning)]


def test_a_close_that_fails_after_the_read_failed_goes_on_chained_to_it(vx, monkeypatch, tmp_path):
    # As `with` does: the close's error, with the read's as its context.
    path = tmp_path / "form_data.txt"
    path.write_text("{}")

    def load(fp):
        os.close(fp.fileno())  # the file's own close then fails
        raise ValueError("half a record")

    monkeypatch.setattr(vx, "json", types.SimpleNamespace(load=load))
    with pytest.raises(OSError) as caught:
        vx.read_data_from_file(str(path))
    assert isinstance(caught.value.__context__, ValueError)
    assert entry_names(caught.value)[1] == "Vantorix.read_data_from_file"


@pytest.mark.parametrize(
    "data,triple",
    [
        (RECORD, ("high", "No", "Conservative")),
        ({}, (None, None, None)),
        (
            {"option_menu_vantorix_your_range": "FTW", "option_menu_mode": "Aggressive"},
            ("FTW", None, "Aggressive"),
        ),
    ],
)
def test_process_data(vx, data, triple):
    assert vx.process_data(data) == triple


def test_process_data_asks_get_for_each_key_in_order(vx):
    class Record:
        def __init__(self):
            self.asked = []

        def get(self, *args):
            self.asked.append(args)
            return len(self.asked)

    record = Record()
    assert vx.process_data(record) == (1, 2, 3)
    assert record.asked == [
        ("option_menu_vantorix_your_range",),
        ("option_menu_vantorix_your_switch",),
        ("option_menu_mode",),
    ]


@pytest.mark.parametrize("number", [0, 0.0, False])
def test_number_zero_takes_and_empties_the_record(live, settings, number):
    leave(settings, json.dumps(RECORD))
    live.host(results=[25])
    live.play(number=number, goal=1)
    assert halves_laid(live) == ["click_on_second_half"]
    assert settings.exists() and settings.stat().st_size == 0


def test_the_per_user_folder_is_made_with_its_parents(live, tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path / "a" / "b"))
    folder = tmp_path / "a" / "b" / "Brisklot_Roulette"
    # the folder is made, but the file is not made before its first read
    with pytest.raises(FileNotFoundError):
        live.play(number=0)
    assert folder.is_dir() and not (folder / "form_data.txt").exists()


def test_a_triple_leaves_the_file_alone(live, settings):
    leave(settings, json.dumps(RECORD))
    live.host(results=[5])
    live.play(number=["low", "Yes", "Conservative"], goal=1)
    assert halves_laid(live) == ["click_on_first_half"]
    assert json.loads(settings.read_text()) == RECORD


def test_a_triple_touches_no_folder(live, settings):
    live.play(number=("low", "No", "Conservative"), goal=0)
    assert not settings.parent.exists()


@pytest.mark.parametrize("waiting", [[""], ["", "null", ""], ["null"]])
def test_the_session_waits_for_a_record_and_consumes_it(live, settings, waiting):
    # what the file holds at the first read and after each pause, then the record
    leave(settings, waiting[0])
    contents = waiting[1:] + [json.dumps(RECORD)]
    live.clock.on_sleep = lambda: contents and settings.write_text(contents.pop(0))
    live.host(results=[25])
    live.play(number=0, goal=1)
    pauses = live.log[: live.log.names().index("time")]
    assert pauses == [("sleep", (0.1,), {})] * len(waiting)
    assert halves_laid(live) == ["click_on_second_half"]
    assert settings.stat().st_size == 0


PARTIAL = '{"option_menu_vantorix_your_range": "hi'


@pytest.mark.parametrize("partial", [PARTIAL, b'{"option_menu_mode": "Conserv\xc3'])
def test_a_record_caught_mid_write_is_read_again(live, settings, partial):
    leave(settings, "")
    written = []

    def page_writes():
        written.append(1)
        if len(written) == 1:
            (settings.write_bytes if isinstance(partial, bytes) else settings.write_text)(partial)
        elif len(written) == 15:  # 1.4 s after the first failed read
            settings.write_text(json.dumps(RECORD))

    live.clock.now = 0.0
    live.clock.on_sleep = page_writes
    live.host(results=[25])
    live.play(number=0, goal=1)
    assert halves_laid(live) == ["click_on_second_half"]
    assert settings.stat().st_size == 0


def test_a_record_that_never_decodes_ends_the_call_after_two_seconds(live, settings):
    leave(settings, "")
    live.clock.now = 0.0
    live.clock.on_sleep = lambda: settings.write_text(PARTIAL)
    with pytest.raises(json.JSONDecodeError) as caught:
        live.play(number=0)
    now, checks = 0.0, []  # the clock at each failed read
    for name, args, _ in live.log:
        if name == "sleep":
            now += args[0]
        elif name == "monotonic":
            checks.append(now)
    assert checks[-1] - checks[0] >= 2 > checks[-2] - checks[0]
    assert set(live.log.names()) == {"sleep", "monotonic"}  # no host call, no start of play
    names = entry_names(caught.value)
    assert names[names.index("play") + 1 :][:2] == [
        "Vantorix.Vantorix_Strategy",
        "Vantorix.read_data_from_file",
    ]


def test_a_record_that_does_not_decode_at_the_first_read_fails_at_once(live, settings):
    leave(settings, PARTIAL)
    with pytest.raises(json.JSONDecodeError):
        live.play(number=0)
    assert live.log == []
    assert settings.read_text() == PARTIAL


@pytest.mark.parametrize(
    "setup,error,entry",
    [
        ("no APPDATA", TypeError, "Vantorix.Vantorix_Strategy"),
        ("no file", FileNotFoundError, "Vantorix.read_data_from_file"),
        ("a list", AttributeError, "Vantorix.process_data"),
    ],
)
def test_settings_failures_end_the_call_before_play(
    live, settings, monkeypatch, setup, error, entry
):
    if setup == "no APPDATA":
        monkeypatch.delenv("APPDATA")
    elif setup == "a list":
        leave(settings, "[1, 2, 3]")
    else:
        settings.parent.mkdir(parents=True)
    with pytest.raises(error) as caught:
        live.play(number=0)
    names = entry_names(caught.value)
    assert entry in names[names.index("Vantorix.Vantorix_Strategy") :]
    assert live.log == []


@pytest.mark.parametrize(
    "record,shown",
    [
        ({"option_menu_vantorix_your_range": ""}, "''"),
        ({"option_menu_mode": "Conservative"}, "None"),
        ({"option_menu_vantorix_your_range": "Low"}, "'Low'"),
        ({"option_menu_vantorix_your_range": "FTW "}, "'FTW '"),
        ({"option_menu_vantorix_your_range": 1}, "1"),
    ],
)
def test_a_range_choice_without_a_layout_is_refused_after_the_settings_step(
    live, settings, record, shown
):
    leave(settings, json.dumps(record))
    with pytest.raises(ValueError) as caught:
        live.play(number=0)
    assert str(caught.value) == f"the range choice must be 'low', 'high' or 'FTW', got {shown}"
    assert settings.stat().st_size == 0  # the record was consumed
    assert live.log == []
