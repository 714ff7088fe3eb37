"""Live sessions of the Vantorix strategy on the stand-in's simulated tables, on a
virtual clock: a line per spin, the result, where the host put the record, the
e-mail and the chart, and a check that each table's books agree with the
balance the strategy reports."""

import json
import os
import random
from dataclasses import dataclass, field

import Live_Graph
import Spinwright
import Vantorix
from virtual_clock import VirtualClock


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
        LiveSession("the sample setting, choices from the settings file", table, 0,
                    base_unit, initial_balance, goal, max_loss, light_seconds=10),
        LiveSession("a small bankroll at a la partage table", "French Roulette", 3,
                    1, 100, 50, 30, choices=["high", "Yes", "Conservative"]),
        LiveSession("a low-limit table", "Low Limit Roulette", 11,
                    1, 1000, 100, 900, choices=["FTW", "", "Aggressive"],
                    limits=[2, 4, 6, 8, 12, 15, 30]),
    ]


SETTINGS_RECORD = {
    "option_menu_vantorix_your_range": "low",
    "option_menu_vantorix_your_switch": "No",
    "option_menu_mode": "Conservative",
    "option_menu_strategy": "Vantorix",
}


def leave_settings_record(record):
    """What the host's page does: the user's choices in the per-user settings file."""
    folder = os.path.join(os.environ["APPDATA"], "Brisklot_Roulette")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "form_data.txt")
    with open(path, "w") as f:
        json.dump(record, f)
    return path


def play(casino, currency, session, to_addr):
    clock = VirtualClock()
    table = Spinwright.open_table(casino, session.table, balance=session.initial_balance,
                                  seed=session.seed, clock=clock, limits=session.limits,
                                  light_seconds=session.light_seconds)
    number = session.choices
    if number is None:
        print(f"  settings file: {leave_settings_record(SETTINGS_RECORD)}")
        number = 0
    spoken_before = len(Spinwright.spoken)
    real_time = Vantorix.time
    Vantorix.time = clock  # the strategy sleeps on the virtual clock
    try:
        Vantorix.Vantorix_Strategy(casino, session.table, currency, session.base_unit,
                                   session.initial_balance, session.goal, session.max_loss,
                                   number, to_addr, "stand-in 1.0", True)
    finally:
        Vantorix.time = real_time
    return table, clock, Spinwright.spoken[spoken_before:]


def report(session, table, clock, spoken, currency):
    """Prints the spins and the outcome; True when the table's books agree."""
    spins, balances = Spinwright.saved_lists[-2:]
    record = Spinwright.last_record
    if table.muted or spoken:
        print(f"  the table was light: host muted, said {len(spoken)} times: {spoken[0]!r}")
    agree = len(table.spins) == spins[-1] and not table.refused
    for i, spin in enumerate(table.spins):
        balance = balances[i + 1]
        same = Spinwright.cents(balance) == spin["ledger"]
        agree = agree and same
        print(f"  spin {i + 1:3d}  number {spin['number']:2d}  stake {spin['laid'] / 100:8.2f}"
              f"  balance {balance!r:>9}" + ("" if same else f"  table {spin['ledger'] / 100:.2f}"))
    final = record[6]
    agree = agree and Spinwright.cents(final) == table.ledger
    print(f"  result: {record[7]} after {spins[-1]} spins in {record[8]} "
          f"({clock.slept:.0f} virtual seconds)")
    print(f"  record: {Spinwright.records_dir() / 'sessions.csv'}")
    print(f"  e-mail: {Spinwright.outbox[-1]}")
    print(f"  chart:  {Live_Graph.windows[-1].chart_path}")
    verdict = "agrees" if agree else "DOES NOT agree"
    print(f"  ledger check: the table's books hold {table.ledger / 100:.2f} {currency}, "
          f"the strategy reports {final!r}: {verdict}")
    if table.refused:
        print(f"  the table refused {len(table.refused)} clicks: {table.refused[:3]}")
    return agree


def run_live_demo(casino, table, currency, base_unit, initial_balance, goal, max_loss,
                  to_addr="player@example.com", seed=2026):
    random.seed(seed)  # the pick of a half when "FTW" starts on a zero
    output = Spinwright.OUTPUT_DIR
    appdata = os.environ.get("APPDATA")
    os.environ["APPDATA"] = str(output / "appdata")  # keep the demo's settings file apart
    results = []
    try:
        for session in sessions_for(table, base_unit, initial_balance, goal, max_loss):
            print(f"Live session on {session.table} ({session.title}): base unit "
                  f"{session.base_unit}, {session.initial_balance} {currency}, goal "
                  f"+{session.goal}, loss limit -{session.max_loss}")
            played = play(casino, currency, session, to_addr)
            results.append((Spinwright.last_record[7], report(session, *played, currency)))
    finally:
        if appdata is None:
            os.environ.pop("APPDATA", None)
        else:
            os.environ["APPDATA"] = appdata
    if not all(agree for _, agree in results):
        raise SystemExit("ledger check failed: a table's books and the strategy disagree")
    print(f"Live sessions ended {', '.join(label for label, _ in results)}; "
          f"every table's books agree with the strategy.")
    return results
