"""Fakes for live play. The recording ones: a scripted Spinwright, a Live_Graph
window, a clock that never really sleeps, a fixed date and a scripted random
pick; every call lands in one shared log as (name, args, kwargs), in the order it
was made, and the log can make its k-th call raise. The quiet ones (FastTable,
FastWindow, the clock without a log) keep nothing, so that whatever thousands of
sessions leave behind shows in the interpreter's counts. Also the settings
record the host's page leaves, the calls a session ends with, and the harness
that puts the fakes in place."""

import copy
import datetime as real_datetime
import types


class ScriptEnded(Exception):
    """The test's script had no answer left: the session asked more than planned."""


class HostFault(Exception):
    pass


class Log(list):
    """The calls made, in order. With `fault_at` = (k, error), the k-th call
    logged raises that very error instead of doing its work."""

    fault_at = None

    def append(self, entry):
        super().append(entry)
        if self.fault_at and len(self) == self.fault_at[0]:
            raise self.fault_at[1]

    def names(self):
        return [name for name, _, _ in self]

    def of(self, name):
        return [args for n, args, _ in self if n == name]


class Answers:
    """Answers given in order; then `after` (an exception class ends the script)."""

    def __init__(self, answers, after=ScriptEnded):
        self.answers = list(answers)
        self.after = after

    def next(self, name):
        if self.answers:
            return self.answers.pop(0)
        if isinstance(self.after, type) and issubclass(self.after, BaseException):
            raise self.after(f"no answer left for {name}")
        return self.after


class FakeClock:
    """time.time/monotonic/sleep: sleeping moves the clock, nothing waits.
    Each call lands in `log` when there is one; without one the clock keeps
    nothing. `times`, when given, are the answers of time.time(); `on_sleep`
    runs at each sleep (a test's way of changing the world while the session
    waits); with `fail`, time.time raises HostFault."""

    def __init__(
        self, log=None, start=1_700_000_000.0, sleep_limit=100_000, on_sleep=None, fail=False
    ):
        self.log = log
        self.start = start
        self.sleep_limit = sleep_limit
        self.times = None
        self.on_sleep = on_sleep
        self.fail = fail
        self.reset()

    def reset(self):
        """Back to the start, for the next session."""
        self.now = self.start
        self.sleeps_left = self.sleep_limit  # a wait that never ends shows as ScriptEnded

    def _record(self, name, *args):
        if self.log is not None:
            self.log.append((name, args, {}))

    def time(self):
        self._record("time")
        if self.fail:
            raise HostFault("no clock")
        return self.times.pop(0) if self.times else self.now

    def monotonic(self):
        self._record("monotonic")
        return self.now

    def sleep(self, seconds):
        self.sleeps_left -= 1
        if self.sleeps_left < 0:
            raise ScriptEnded("the session keeps waiting")
        self._record("sleep", seconds)
        self.now += seconds
        if self.on_sleep:
            self.on_sleep()


def typed(value):
    """value with the type of every number, list and text spelled out, so that
    97 and 97.0 compare unequal."""
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [typed(v) for v in value])
    if isinstance(value, dict):
        return ("dict", {k: typed(v) for k, v in value.items()})
    return (type(value).__name__, value)


class FakeSpinwright:
    """The host's table operations, answering from a script.

    can_I_bet / bet_time_closed / is_light: lists of truth values, then the
    `*_after` default; results: winning numbers for result_check, in order.
    combination(amount) gives find_best_combination's mapping. `answer(name,
    value)`, when given, is what the host hands back in place of value.
    """

    def __init__(
        self,
        log,
        *,
        can_I_bet=(),
        can_I_bet_after=True,
        bet_time_closed=(),
        bet_time_closed_after=True,
        is_light=(),
        results=(),
        max_bets=None,
        combination=None,
        la_partage=(),
        call_limit=5000,
        answer=None,
    ):
        self.log = log
        self._can = Answers(can_I_bet, can_I_bet_after)
        self._closed = Answers(bet_time_closed, bet_time_closed_after)
        self._light = Answers(is_light, False)
        self._results = Answers(results)
        self.limits = max_bets if max_bets is not None else [1000] * 7
        self.combination = combination or (lambda amount: {amount: 1})
        self.tables = list(la_partage)
        self.calls = 0
        self.call_limit = call_limit
        self._answer = answer or (lambda name, value: value)

    def _record(self, name, *args, **kwargs):
        self.calls += 1
        if self.calls > self.call_limit:
            raise ScriptEnded("the session does not end")
        self.log.append((name, args, kwargs))

    def is_light(self, c, t):
        self._record("is_light", c, t)
        return self._answer("is_light", self._light.next("is_light"))

    def mute(self, c, t):
        self._record("mute", c, t)

    def speak_message(self):
        self._record("speak_message")

    def max_bets(self, c, t):
        self._record("max_bets", c, t)
        return self._answer("max_bets", self.limits)

    def can_I_bet(self, c, t):
        self._record("can_I_bet", c, t)
        return self._answer("can_I_bet", self._can.next("can_I_bet"))

    def bet_time_closed(self, c, t):
        self._record("bet_time_closed", c, t)
        return self._answer("bet_time_closed", self._closed.next("bet_time_closed"))

    def result_check(self, c, t, n):
        self._record("result_check", c, t, n)
        return self._answer("result_check", self._results.next("result_check"))

    def find_best_combination(self, c, t, currency, amount, version):
        self._record("find_best_combination", c, t, currency, amount, version)
        return self._answer("find_best_combination", self.combination(amount))

    def click_at_base_unit(self, c, t, currency, chip, balance, initial, version):
        self._record("click_at_base_unit", c, t, currency, chip, balance, initial, version)

    def click_on_first_half(self, c, t):
        self._record("click_on_first_half", c, t)

    def click_on_second_half(self, c, t):
        self._record("click_on_second_half", c, t)

    def click_on_twelve(self, c, t, dozen):
        self._record("click_on_twelve", c, t, dozen)

    def la_partage_tables(self):
        self._record("la_partage_tables")
        return self._answer("la_partage_tables", self.tables)

    def format_time(self, seconds):
        self._record("format_time", seconds)
        return f"{seconds}s"

    def save_balance(self, values):
        self._record("save_balance", list(values))
        self.log.saved_lists = getattr(self.log, "saved_lists", []) + [values]

    def save_data(self, record):
        self._record("save_data", list(record))

    def send_email(self, *args, **kwargs):
        self._record("send_email", *args, **kwargs)


class FastTable:
    """A host playing the same short session at every call, keeping nothing:
    light once, then a 0 at a la partage table, a miss, a dozen win with the
    range switch, and a win that reaches the goal. `fail` names an operation
    that raises; `max_bets`, `chips` and `result` replace those answers."""

    LIMITS = [1000] * 7
    TABLES = ["Paris"]
    CHIPS = {2: 1, 1: 0}
    RESULTS = (0, 25, 7, 30)

    def __init__(self, fail=None, **answers):
        self.answers = answers
        self.reset()
        if fail:
            setattr(self, fail, self.fault)

    def fault(self, *args, **kwargs):
        raise HostFault("the host is down")

    def reset(self):
        """Back to the start, for the next session."""
        self.light, self.spin = 1, 0

    def is_light(self, c, t):
        self.light -= 1
        return self.light >= 0

    def mute(self, c, t):
        pass

    def speak_message(self):
        pass

    def can_I_bet(self, c, t):
        return True

    def bet_time_closed(self, c, t):
        return True

    def click_at_base_unit(self, c, t, currency, chip, balance, initial, version):
        pass

    def click_on_first_half(self, c, t):
        pass

    def click_on_second_half(self, c, t):
        pass

    def click_on_twelve(self, c, t, dozen):
        pass

    def format_time(self, seconds):
        return "1s"

    def save_balance(self, values):
        pass

    def save_data(self, record):
        pass

    def send_email(self, *args, from_addr):
        pass

    def max_bets(self, c, t):
        return self.answers.get("max_bets", self.LIMITS)

    def find_best_combination(self, c, t, currency, amount, version):
        return self.answers.get("chips", self.CHIPS)

    def la_partage_tables(self):
        return self.TABLES

    def result_check(self, c, t, n):
        result = self.answers.get("result", self.RESULTS[self.spin % len(self.RESULTS)])
        self.spin += 1
        return result


class FastWindow:
    """A LiveGraph window that keeps nothing."""

    def __init__(self, *args):
        pass

    def update_graph(self, strategy, spins, balances, stake):
        pass

    def keep_alive(self):
        pass

    def run(self):
        pass


class FailingWindow(FastWindow):
    def update_graph(self, strategy, spins, balances, stake):
        raise HostFault("the window is closed")


def fake_live_graph(log):
    """A Live_Graph module whose LiveGraph windows record into the log."""

    class LiveGraph:
        def __init__(self, *args):
            self._record("LiveGraph", *args)
            self.lists = []  # the list objects each update_graph received

        def _record(self, name, *args):
            log.append((name, copy.deepcopy(args), {}))

        def update_graph(self, strategy, spins, balances, stake):
            self.lists.append((spins, balances))
            self._record("update_graph", strategy, spins, balances, stake)

        def keep_alive(self):
            self._record("keep_alive")

        def run(self):
            self._record("run")

    module = types.SimpleNamespace(LiveGraph=LiveGraph, windows=[])
    original_init = LiveGraph.__init__

    def init(self, *args):
        module.windows.append(self)
        original_init(self, *args)

    LiveGraph.__init__ = init
    return module


def fake_datetime(log, when=real_datetime.datetime(2026, 3, 5, 18, 30)):
    class FakeDatetime:
        @staticmethod
        def now():
            log.append(("now", (), {}))
            return when

    return FakeDatetime


def recorded(log, name, f):
    """f, with each call logged under name first."""

    def call(*args, **kwargs):
        log.append((name, args, kwargs))
        return f(*args, **kwargs)

    return call


def fake_random(log, picks):
    """random.choice answering from `picks`, a list the test may fill later."""
    answers = Answers(())
    answers.answers = picks

    def choice(seq):
        log.append(("choice", (list(seq),), {}))
        return answers.next("choice")

    return types.SimpleNamespace(choice=choice)


SUPPORT = "help@vendor.test"

# The record the host's page leaves in the settings file; the key it does not
# name is one a session must ignore.
RECORD = {
    "option_menu_vantorix_your_range": "high",
    "option_menu_vantorix_your_switch": "No",
    "option_menu_mode": "Conservative",
    "other": 1,
}


def leave(path, text):
    """Leaves `text` in the settings file at `path`, as the page does."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


DEFAULTS = dict(
    casino="Casino",
    table="Table 7",
    currency="EUR",
    base_unit=1,
    initial_balance=100,
    goal=10,
    max_loss=50,
    number=["low", "No", "Conservative"],
    to_addr="player@mail.test",
    version="v2",
    liveStats=False,
)


def end_calls(spins, balances, label, seconds, **args):
    """The calls that end a session played with `args` over DEFAULTS and the
    window shown: the final point, the duration, the date, both lists, the
    record, the e-mail and the window's run, as the fakes log them."""
    a = {**DEFAULTS, **args}
    final, duration = balances[-1], f"{seconds}s"
    return [
        ("update_graph", ("Vantorix", spins, balances, 0), {}),
        ("keep_alive", (), {}),
        ("time", (), {}),
        ("format_time", (seconds,), {}),
        ("now", (), {}),
        ("save_balance", (spins,), {}),
        ("save_balance", (balances,), {}),
        (
            "save_data",
            (
                [
                    "05/03/2026",
                    a["casino"],
                    "Vantorix",
                    a["base_unit"],
                    a["initial_balance"],
                    a["goal"],
                    final,
                    label,
                    duration,
                ],
            ),
            {},
        ),
        (
            "send_email",
            (
                a["casino"],
                a["table"],
                a["to_addr"],
                label,
                a["currency"],
                a["base_unit"],
                a["initial_balance"],
                final,
                a["goal"],
                duration,
                "Vantorix",
            ),
            {"from_addr": SUPPORT},
        ),
        ("run", (), {}),
    ]


class Live:
    """Vantorix with every namespace binding of live play replaced by a fake
    that records into one log."""

    def __init__(self, vx, monkeypatch):
        self.vx = vx
        self.log = Log()
        self.clock = FakeClock(self.log)
        self.picks = []
        monkeypatch.setattr(vx, "time", self.clock)
        monkeypatch.setattr(vx, "datetime", fake_datetime(self.log))
        monkeypatch.setattr(vx, "random", fake_random(self.log, self.picks))
        monkeypatch.setenv("VANTORIX_SUPPORT_ADDRESS", SUPPORT)
        self.monkeypatch = monkeypatch
        self.host()
        self.window()

    def host(self, **script):
        self.spinwright = FakeSpinwright(self.log, **script)
        self.monkeypatch.setattr(self.vx, "Spinwright", self.spinwright)
        return self.spinwright

    def window(self):
        self.graph = fake_live_graph(self.log)
        self.monkeypatch.setattr(self.vx, "Live_Graph", self.graph)
        return self.graph

    def play(self, **args):
        return self.vx.Vantorix_Strategy(**{**DEFAULTS, **args})

    def placed(self):
        """Per laid stake: the balance shown to click_at_base_unit and the amounts laid."""
        rounds, current = [], None
        for name, args, _ in self.log:
            if name == "find_best_combination":
                if current is None or len(current["amounts"]) == 2:
                    current = {"amounts": [], "balance": None}
                    rounds.append(current)
                current["amounts"].append(args[3])
            elif name == "click_at_base_unit":
                current["balance"] = args[4]
        return rounds
