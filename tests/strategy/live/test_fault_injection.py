"""Faults injected into a scripted live session at every call it makes: to the
host, the window, the host's answers, the clock, the date, the random pick, the
os and json bindings and the module's own functions. Whatever call fails, the
session ends with that very error, calls nothing more, and the next session
plays as if nothing had happened."""

import datetime
import json
import os
import types

import pytest

from support.live_fakes import DEFAULTS, HostFault, Live, leave, recorded
from support.tracebacks import entry_names

RECORD = {
    "option_menu_vantorix_your_range": "low",
    "option_menu_vantorix_your_switch": "Yes",
    "option_menu_mode": "Conservative",
}
PARTIAL = '{"option_menu_vantorix_your_range": "lo'

HOST_AND_WINDOW = {
    "is_light",
    "mute",
    "speak_message",
    "max_bets",
    "can_I_bet",
    "bet_time_closed",
    "result_check",
    "find_best_combination",
    "click_at_base_unit",
    "click_on_first_half",
    "click_on_second_half",
    "click_on_twelve",
    "la_partage_tables",
    "format_time",
    "save_balance",
    "save_data",
    "send_email",
    "LiveGraph",
    "update_graph",
    "keep_alive",
    "run",
}
MODULE_FUNCTIONS = ("read_data_from_file", "process_data", "get_ranges", "ceil_to_precision")


class Truth:
    """A yes or no of the host, whose truth is a logged call."""

    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __bool__(self):
        self.log.append((f"bool of {self.name}", (), {}))
        return bool(self.value)


class Limits:
    def __init__(self, log, limits):
        self.log, self.limits = log, limits

    def __getitem__(self, i):
        self.log.append(("max_bets item", (i,), {}))
        return self.limits[i]


class Chips:
    def __init__(self, log, mapping):
        self.log, self.mapping = log, mapping

    def items(self):
        self.log.append(("chips items", (), {}))
        return list(self.mapping.items())


class Tables:
    def __init__(self, log, tables):
        self.log, self.tables = log, tables

    def __contains__(self, table):
        self.log.append(("table in la partage", (table,), {}))
        return table in self.tables


def answering(log):
    """The host's answers as objects whose every use is a logged call."""
    wrap = {
        "is_light": lambda v: Truth(log, "is_light", v),
        "can_I_bet": lambda v: Truth(log, "can_I_bet", v),
        "bet_time_closed": lambda v: Truth(log, "bet_time_closed", v),
        "max_bets": lambda v: Limits(log, v),
        "find_best_combination": lambda v: Chips(log, v),
        "la_partage_tables": lambda v: Tables(log, v),
    }
    return lambda name, value: wrap.get(name, lambda v: v)(value)


def chips(amount):
    return {2: int(amount) // 2, 1: int(amount) % 2}


# From the settings file, read while the page is still writing it; a light
# table; a round without betting, a spin that closes late, la partage on a 0,
# a recovery stake, the range switching at each new high, the window, and the
# end at 112.0 with records and e-mail.
SWITCHING = dict(
    args=dict(number=0, table="Paris", liveStats=True, goal=10, max_loss=50),
    host=dict(
        is_light=[True, True],
        can_I_bet=[False, True],
        bet_time_closed=[False],
        results=[0, 25, 15, 7, 30, 5],
        la_partage=["Paris"],
        combination=chips,
    ),
    picks=[],
    from_file=True,
    end=[112.0, "Won"],
)
# "FTW" resolved by a random pick on a 0, then following the winner.
FOLLOWING = dict(
    args=dict(number=["FTW", "No", "Normal"], goal=5),
    host=dict(results=[0, 26, 19], combination=chips),
    picks=["high"],
    from_file=False,
    end=[105.0, "Won"],
)


def _session(vx, args):
    vx.Vantorix_Strategy(**args)


class World:
    """A fresh world for each session: host, window, clock, date, random pick,
    os, json and the module's functions, all logging into one new log."""

    def __init__(self, vx, monkeypatch, settings):
        self.vx, self.monkeypatch = vx, monkeypatch
        self.originals = {name: getattr(vx, name) for name in MODULE_FUNCTIONS}
        self.settings = settings

    def run(self, scenario, fault=None):
        live = Live(self.vx, self.monkeypatch)
        log = live.log
        set_binding = lambda name, value: self.monkeypatch.setattr(self.vx, name, value)
        for name, f in self.originals.items():
            set_binding(name, recorded(log, name, f))
        set_binding(
            "os",
            types.SimpleNamespace(
                getenv=recorded(log, "os.getenv", os.getenv),
                path=types.SimpleNamespace(join=recorded(log, "os.path.join", os.path.join)),
                makedirs=recorded(log, "os.makedirs", os.makedirs),
                stat=recorded(log, "os.stat", os.stat),
            ),
        )

        def load(fp):  # logged by the file's name: file objects differ between runs
            log.append(("json.load", (fp.name,), {}))
            return json.load(fp)

        set_binding("json", types.SimpleNamespace(load=load, JSONDecodeError=json.JSONDecodeError))
        day = datetime.datetime(2026, 3, 5, 18, 30)
        today = types.SimpleNamespace(strftime=recorded(log, "strftime", day.strftime))
        set_binding("datetime", types.SimpleNamespace(now=recorded(log, "now", lambda: today)))
        live.host(**scenario["host"], answer=answering(log))
        live.picks.extend(scenario["picks"])
        if scenario["from_file"]:
            leave(self.settings, "")
            writes = [PARTIAL, json.dumps(RECORD)]
            live.clock.on_sleep = lambda: writes and self.settings.write_text(writes.pop(0))
        log.fault_at = fault
        try:
            _session(self.vx, {**DEFAULTS, **scenario["args"]})
            error = None
        except HostFault as e:
            error = e
        log.fault_at = None
        # repr tells 97 from 97.0 and a list from a tuple, as typed() does, at C speed
        return types.SimpleNamespace(
            log=list(log), calls=[repr(entry) for entry in log], error=error
        )


@pytest.fixture
def world(vx, monkeypatch, settings):
    return World(vx, monkeypatch, settings)


def entry_below_caller(error):
    names = entry_names(error)
    return names[names.index("_session") + 1]


@pytest.mark.parametrize("scenario", [SWITCHING, FOLLOWING], ids=["switching", "following"])
def test_a_fault_at_every_call_ends_the_session_there(world, scenario):
    reference = world.run(scenario)
    assert reference.error is None
    ((record,),) = [args for name, args, _ in reference.log if name == "save_data"]
    assert record[6:8] == scenario["end"]
    names = [name for name, _, _ in reference.log]
    if scenario is SWITCHING:
        assert HOST_AND_WINDOW <= set(names)
        assert {
            "time",
            "sleep",
            "monotonic",
            "now",
            "strftime",
            "os.getenv",
            "os.path.join",
            "os.makedirs",
            "os.stat",
            "json.load",
            *MODULE_FUNCTIONS,
        } <= set(names)
    else:
        assert "choice" in names
    for k in range(1, len(reference.log) + 1):
        where = f"fault at call {k}, {names[k - 1]}"
        fault = HostFault(where)
        faulted = world.run(scenario, (k, fault))
        assert faulted.error is fault, where
        assert entry_below_caller(faulted.error) == "Vantorix.Vantorix_Strategy", where
        # The same calls as the unfaulted session up to the fault and none
        # after it: nothing stored or sent later, no window run.
        assert faulted.calls == reference.calls[:k], where
        again = world.run(scenario)
        assert again.error is None and again.calls == reference.calls, where
