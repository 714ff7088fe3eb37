"""Live sessions of the Vantorix strategy on the stand-in's simulated tables, on a
virtual clock: a line per spin, the result and the rule that stopped the session,
the chance of the goal from each point as the rules replay it (told, and drawn on
the host's chart), where the host put the records, the e-mail and the chart, and
a check that each table's books agree with the balance the strategy reports."""

import json
import os
import random
import shutil
import time
from dataclasses import dataclass, field
from pathlib import Path

import Live_Graph
import Spinwright
import Vantorix
from virtual_clock import VirtualClock

import vantorix_analysis


@dataclass
class LiveSession:
    title: str
    table: str
    seed: int
    base_unit: object
    initial_balance: object
    goal: object
    max_loss: object
    # None: the choices come from the settings file, as the host's page leaves them.
    choices: object = None
    limits: list = field(default_factory=lambda: list(Spinwright.DEFAULT_LIMITS))
    light_seconds: float = 0.0


def sessions_for(table, base_unit, initial_balance, goal, max_loss):
    """The sample setting, then two short sessions chosen to end on a loss and on
    a table limit (the seeds fix each table's wheel)."""
    return [
        LiveSession(
            "the sample setting, choices from the settings file",
            table,
            0,
            base_unit,
            initial_balance,
            goal,
            max_loss,
            light_seconds=10,
        ),
        LiveSession(
            "a small bankroll at a la partage table",
            "French Roulette",
            3,
            1,
            100,
            50,
            30,
            choices=["high", "Yes", "Conservative"],
        ),
        LiveSession(
            "a low-limit table",
            "Low Limit Roulette",
            11,
            1,
            1000,
            100,
            900,
            choices=["FTW", "", "Aggressive"],
            limits=[2, 4, 6, 8, 12, 15, 30],
        ),
    ]


SETTINGS_RECORD = {
    "option_menu_vantorix_your_range": "low",
    "option_menu_vantorix_your_switch": "No",
    "option_menu_mode": "Conservative",
    "option_menu_strategy": "Vantorix",
}

# What a run writes under the output folder; a run removes these first.
RUN_FOLDERS = ("records", "outbox", "charts", "appdata")


def money(amount):
    return f"{float(amount):.2f}"


def percent(p):
    return f"{100 * p:.2f}%"


class ChanceFromHere:
    """The chance of the goal from each point of a live session, from its
    balances replayed by the rules (vantorix_analysis.replay): the source the
    stand-in's chart window draws from."""

    def __init__(self, session):
        mode = (session.choices or [None, None, SETTINGS_RECORD["option_menu_mode"]])[2]
        self.setting = (
            session.base_unit,
            session.initial_balance,
            session.goal,
            session.max_loss,
        )
        # Live play lays a recovery stake only in the Conservative mode; every
        # other mode plays as the analysis's Aggressive one.
        self.variant = {
            "mode": "Conservative" if mode == "Conservative" else "Aggressive",
            "la_partage": session.table in Spinwright.LA_PARTAGE_TABLES,
            "max_half_bet": session.limits[6],
        }
        self.rows = None
        self.error = None

    def __call__(self, balances):
        try:
            self.rows = vantorix_analysis.replay(*self.setting, balances, **self.variant)
        except ValueError as error:
            self.rows, self.error = None, str(error)
            return None
        return [row.p_goal for row in self.rows]

    def told(self):
        """The line of the session's chances, or of why the rules could not replay it."""
        if self.rows is None:
            return f"  the rules cannot replay this session's balances: {self.error}"
        first, last = self.rows[0], self.rows[-1]
        words = f"{percent(first.p_goal)} at the start"
        between = self.rows[1:-1]
        if between:
            low = min(between, key=lambda row: row.p_goal)
            high = max(between, key=lambda row: row.p_goal)
            words += (
                f"; along the way lowest {percent(low.p_goal)} after spin {low.spin} (balance "
                f"{money(low.balance)}), highest {percent(high.p_goal)} after spin {high.spin} "
                f"(balance {money(high.balance)})"
            )
        if len(self.rows) > 1:
            words += f"; {percent(last.p_goal)} at the end"
        return f"  chance of the goal from each point, as the rules replay the session: {words}"


def shown(path):
    """A path as the user ran the demo: relative to the working folder when inside it."""
    path = Path(path)
    try:
        return str(path.resolve().relative_to(Path.cwd()))
    except ValueError:
        return str(path)


def leave_settings_record(record):
    """What the host's page does: the user's choices in the per-user settings file."""
    folder = os.path.join(os.environ["APPDATA"], "Brisklot_Roulette")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "form_data.txt")
    with open(path, "w") as f:
        json.dump(record, f)
    return path


def describe_choices(choices):
    side, switch, mode = choices
    side = {
        "low": "low (1-18, dozen 1-12)",
        "high": "high (19-36, dozen 25-36)",
        "FTW": "FTW (the half of the first number seen, then the half of each winner)",
    }.get(side, repr(side))
    switch = {"Yes": "switch halves at each new high", "No": "no switch"}.get(
        switch, "no switch (none chosen)"
    )
    recovery = (
        "recovery stakes on"
        if mode == "Conservative"
        else "no recovery stakes (only the Conservative mode has them)"
    )
    return f"range {side}; {switch}; mode {mode}, {recovery}"


def play(casino, currency, session, to_addr):
    clock = VirtualClock()
    table = Spinwright.open_table(
        casino,
        session.table,
        balance=session.initial_balance,
        seed=session.seed,
        clock=clock,
        limits=session.limits,
        light_seconds=session.light_seconds,
        goal=session.goal,
        max_loss=session.max_loss,
    )
    number = session.choices
    if number is None:
        path = leave_settings_record(SETTINGS_RECORD)
        choices = [
            SETTINGS_RECORD[key]
            for key in (
                "option_menu_vantorix_your_range",
                "option_menu_vantorix_your_switch",
                "option_menu_mode",
            )
        ]
        print(f"  choices: left by the host's page in {shown(path)}: {describe_choices(choices)}")
        number = 0
    else:
        print(
            f"  choices: passed by the host (the settings file is not read): "
            f"{describe_choices(number)}"
        )
    spoken_before = len(Spinwright.spoken)
    real_time = Vantorix.time
    Vantorix.time = clock  # the strategy sleeps on the virtual clock
    started, wall = clock.time(), time.perf_counter()
    try:
        Vantorix.Vantorix_Strategy(
            casino,
            session.table,
            currency,
            session.base_unit,
            session.initial_balance,
            session.goal,
            session.max_loss,
            number,
            to_addr,
            "stand-in 1.0",
            True,
        )
    finally:
        Vantorix.time = real_time
    played = {"virtual": int(clock.time() - started), "wall": time.perf_counter() - wall}
    return table, played, Spinwright.spoken[spoken_before:]


AREAS = {
    "1-18": range(1, 19),
    "19-36": range(19, 37),
    "dozen 1": range(1, 13),
    "dozen 3": range(25, 37),
}
AREA_NAMES = {"dozen 1": "1-12", "dozen 3": "25-36"}


def spin_line(i, spin, balance, currency, moved=""):
    """One settled spin as the table saw it: the chips on each area (and why they
    sit on another half than the spin before), what won and what the table paid,
    then the balance the strategy reports."""
    laid = ", ".join(
        f"{money(cents / 100)} on {AREA_NAMES.get(area, area)}"
        for area, cents in spin["areas"].items()
    ) + (f"; {moved}" if moved else "")
    number = spin["number"]
    won = [area for area in spin["areas"] if number in AREAS[area]]
    paid = money(spin["paid"] / 100)
    if spin["paid"] == 0:
        outcome = "both lost"
    elif number == 0:
        outcome = f"zero, la partage gives half the half bet back: {paid}"
    elif len(won) == 2:
        outcome = f"both won, paid {paid}"
    else:
        outcome = f"the half won, the dozen lost, paid {paid}"
    return (
        f"  spin {i:3d}: number {number:2d}, stake {money(spin['laid'] / 100)} ({laid}): "
        f"{outcome} -> balance {money(balance)} {currency}"
    )


def half_of(spin):
    return next(area for area in spin["areas"] if not area.startswith("dozen"))


def stop_reason(label, table, session):
    """Which stop rule ended the session, told from its label and from whether the
    session asked the table for its limits once more before it ended."""
    start = float(session.initial_balance)
    if label == "Won":
        return (
            f"the goal: the balance reached {money(start + float(session.goal))} "
            f"(the start plus the goal of {money(session.goal)})"
        )
    floor = money(start - float(session.max_loss))
    if label == "Lost":
        return (
            f"the loss limit: the next stake would have taken the balance below the "
            f"loss floor of {floor}, so the session stopped instead of betting it"
        )
    if table.limit_questions >= 2:  # the stop rules asked, then the label test
        why = (
            f"the table limit: the next half bet would have been above this table's "
            f"limit of {money(table.limits[6])} on an even-money bet"
        )
        if label == "Tied":
            why += (
                f"; it is labelled Tied because a sixth of the stake stays within the "
                f"straight-up limit of {money(table.limits[0])}"
            )
        return why
    return (
        f"the loss limit: even the first stake would have gone below the loss floor "
        f"of {floor}, so no spin was played"
    )


def report(session, table, played, spoken, currency, chances):
    """Prints the spins, the outcome and the chance of the goal along the way;
    whether the table's books agree, and whether the rules replay the session."""
    spins, balances = Spinwright.saved_lists[-2:]
    record = Spinwright.last_record
    if table.muted or spoken:
        print(
            f"  the table was not ready for the first {session.light_seconds:.0f} seconds: "
            f"the strategy muted the host's sound and had it say "
            f"{ {1: 'once', 2: 'twice'}.get(len(spoken), f'{len(spoken)} times') }, "
            f"7 seconds apart: {spoken[0]!r}"
            if spoken
            else "  the table was not ready: the strategy muted the host's sound"
        )
    agree = len(table.spins) == spins[-1] and not table.refused
    side = (session.choices or [SETTINGS_RECORD["option_menu_vantorix_your_range"]])[0]
    for i, spin in enumerate(table.spins):
        balance = balances[i + 1]
        same = Spinwright.cents(balance) == spin["ledger"]
        agree = agree and same
        moved = ""
        if i > 0 and half_of(spin) != half_of(table.spins[i - 1]):
            # The half is chosen before the spin, from what the spins before it left:
            # the switch follows the last spin's new high, never this spin's outcome.
            moved = (
                "on the half of the last winning number"
                if side == "FTW"
                else f"halves switched after the last spin's new high of {money(balances[i])}"
            )
        print(
            spin_line(i + 1, spin, balance, currency, moved)
            + ("" if same else f"  (the table's books: {money(spin['ledger'] / 100)})")
        )
    final = record[6]
    agree = agree and Spinwright.cents(final) == table.ledger
    seconds = played["virtual"]
    drawing = Live_Graph.windows[-1].draw_seconds
    print(
        f"  result: {record[7]} after {spins[-1]} spins, with {money(final)} {currency}; "
        f"the session lasted {record[8]} ({seconds} s) on the virtual clock, played in "
        f"{played['wall'] - drawing:.2f} s of real time (and {drawing:.2f} s to draw the chart "
        "with its chances)"
    )
    print(f"  stopped by {stop_reason(record[7], table, session)}")
    if chances.rows is None and chances.error is None:
        chances(balances)  # no window asked: replayed here
    print(chances.told())
    key = Spinwright.last_session["session"]
    records = Spinwright.records_dir()
    print(
        f"  records of session {key}: {shown(records / 'sessions.csv')} (a row) and "
        f"{shown(records / 'balance_lists.jsonl')} (its spins and balances)"
    )
    print(f"  e-mail to the player: {shown(Spinwright.outbox[-1])}")
    print(f"  chart:  {shown(Live_Graph.windows[-1].chart_path)}")
    verdict = "they agree" if agree else "they DO NOT agree"
    print(
        f"  books: the table holds {money(table.ledger / 100)} {currency} for the player, "
        f"the strategy reports {money(final)} {currency}: {verdict}"
    )
    if table.refused:
        print(f"  the table refused {len(table.refused)} clicks: {table.refused[:3]}")
    return agree, chances.rows is not None


def start_fresh(output):
    """Removes what an earlier run left under the output folder (only the folders
    a run writes), so that the records hold this run's sessions alone."""
    for name in RUN_FOLDERS:
        shutil.rmtree(output / name, ignore_errors=True)
    Spinwright.last_session = None


def run_live_demo(
    casino,
    table,
    currency,
    base_unit,
    initial_balance,
    goal,
    max_loss,
    to_addr="player@example.com",
    seed=2026,
):
    random.seed(seed)  # the pick of a half when "FTW" starts on a zero
    output = Spinwright.OUTPUT_DIR
    start_fresh(output)
    print(f"The stand-in host writes into {shown(output)}; each run starts it afresh.")
    appdata = os.environ.get("APPDATA")
    os.environ["APPDATA"] = str(output / "appdata")  # keep the demo's settings file apart
    source = Live_Graph.chance_source
    results = []
    try:
        for number, session in enumerate(
            sessions_for(table, base_unit, initial_balance, goal, max_loss), 1
        ):
            start = float(session.initial_balance)
            print()
            print(
                f"Live session {number} on {session.table} ({session.title}): "
                f"base unit {money(session.base_unit)}, start {money(start)} {currency}, "
                f"goal +{money(session.goal)} (stop at {money(start + float(session.goal))}), "
                f"loss limit {money(session.max_loss)} (the balance may not go below "
                f"{money(start - float(session.max_loss))})"
            )
            limits = session.limits
            partage = (
                "la partage: a zero gives back half the half bet"
                if session.table in Spinwright.LA_PARTAGE_TABLES
                else "no la partage"
            )
            print(
                f"  table limits: {money(limits[6])} on an even-money bet, "
                f"{money(limits[5])} on a dozen, {money(limits[0])} straight up; {partage}"
            )
            chances = ChanceFromHere(session)
            Live_Graph.chance_source = chances  # the host's chart draws it
            table_now, played, spoken = play(casino, currency, session, to_addr)
            agree, replayed = report(session, table_now, played, spoken, currency, chances)
            results.append((Spinwright.last_record[7], agree, replayed))
    finally:
        Live_Graph.chance_source = source
        if appdata is None:
            os.environ.pop("APPDATA", None)
        else:
            os.environ["APPDATA"] = appdata
    print()
    if not all(agree for _, agree, _ in results):
        raise SystemExit("ledger check failed: a table's books and the strategy disagree")
    if not all(replayed for _, _, replayed in results):
        raise SystemExit("replay failed: the rules do not replay a live session's balances")
    print(
        f"Live sessions ended {', '.join(label for label, _, _ in results)}; "
        f"every table's books agree with the strategy."
    )
    return [(label, agree) for label, agree, _ in results]
