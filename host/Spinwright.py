"""Stand-in for the host's Spinwright module: a simulated roulette table that keeps
its own books, its chips and limits, and the host's records and e-mail, which are
written to files (an outbox folder for the e-mail; nothing is sent).

The records are appended to what the output folder already holds; every session
gets the next free session key, which its lists, its record, its e-mail and its
chart carry."""

import csv
import json
import os
import random
import time as _time
from email.message import EmailMessage
from email.utils import formatdate, make_msgid
from pathlib import Path

BASE_UNITS = {"default": [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]}


def get_base_units(casino, table, currency):
    """The base units the host offers for a casino, table and currency."""
    return list(BASE_UNITS.get(casino, BASE_UNITS["default"]))


# Where records, saved lists and the outbox go; SPINWRIGHT_OUTPUT_DIR moves them.
OUTPUT_DIR = Path(
    os.environ.get("SPINWRIGHT_OUTPUT_DIR", Path(__file__).resolve().parent.parent / "out" / "host")
)

CHIP_VALUES = {"default": [0.1, 0.2, 0.5, 1, 2, 5, 10, 25, 100, 500]}

# The host's limits, by position: 0 straight up, 1 split, 2 street, 3 corner,
# 4 six line, 5 dozen or column, 6 even money (a half).
DEFAULT_LIMITS = [100, 200, 300, 400, 600, 1500, 3000]

LA_PARTAGE_TABLES = ["French Roulette", "La Partage Roulette"]

# One game: betting open, then closed while the ball spins, then the result on
# the board; the next game opens right after.
OPEN_SECONDS, CLOSED_SECONDS, RESULT_SECONDS = 15.0, 5.0, 3.0
# can_I_bet says no this close to the close, so chips laid on a yes still land.
LAST_CALL_SECONDS = 2.0

HALVES = {"1-18": range(1, 19), "19-36": range(19, 37)}
DOZENS = {f"dozen {d}": range(12 * d - 11, 12 * d + 1) for d in (1, 2, 3)}


def cents(amount):
    return int(round(amount * 100))


class Table:
    """One simulated table: its game phases on a clock, its wheel, the chips on
    its areas and the player's account (the ledger, in cents)."""

    def __init__(
        self,
        casino,
        name,
        *,
        balance=1000,
        seed=None,
        clock=_time,
        limits=None,
        light_seconds=0.0,
        chips=None,
        goal=None,
        max_loss=None,
    ):
        self.casino, self.name = casino, name
        # The session figures the user entered in the host's page, for the window's chart.
        self.goal, self.max_loss = goal, max_loss
        self.clock = clock
        self.opened_at = clock.time()
        self.wheel = random.Random(seed)
        self.limits = list(limits or DEFAULT_LIMITS)
        self.light_seconds = light_seconds
        self.chips = sorted(chips or CHIP_VALUES["default"], reverse=True)
        self.la_partage = name in LA_PARTAGE_TABLES
        self._ledger = cents(balance)
        self.opening_ledger = self._ledger
        self.board = [self.wheel.randint(0, 36)]  # the last number shown when the table opens
        self.games_drawn = 0
        self.bets = {}  # game -> {area: cents}
        self.last_bet_game = None
        self.selected = None
        self.muted = False
        self.refused = []  # (game, area, chip, why) of clicks the table did not take
        # Questions for the limits since the last betting question: a session that
        # ends after asking twice was stopped by the limit of a half bet.
        self.limit_questions = 0
        self._spins = []  # one entry per game the player had chips in

    # The game now running: its number and how far into it the clock is.
    def _now(self):
        self._draw_due()
        elapsed = self.clock.time() - self.opened_at
        cycle = OPEN_SECONDS + CLOSED_SECONDS + RESULT_SECONDS
        game = int(elapsed // cycle)
        return game, elapsed - game * cycle

    def betting_open(self):
        return self._now()[1] < OPEN_SECONDS

    def can_bet(self):
        return self._now()[1] < OPEN_SECONDS - LAST_CALL_SECONDS

    def bet_time_closed(self):
        game, offset = self._now()
        if offset >= OPEN_SECONDS:
            return True
        return self.last_bet_game is not None and game > self.last_bet_game

    def is_light(self):
        return self.clock.time() - self.opened_at < self.light_seconds

    def last_number(self):
        self._draw_due()
        return self.board[-1]

    # Every game's ball is drawn in order, whether anyone bet on it or not, so
    # the numbers depend only on the seed.
    def _draw_due(self):
        cycle = OPEN_SECONDS + CLOSED_SECONDS + RESULT_SECONDS
        elapsed = self.clock.time() - self.opened_at
        while self.games_drawn * cycle + OPEN_SECONDS + CLOSED_SECONDS <= elapsed:
            game = self.games_drawn
            number = self.wheel.randint(0, 36)
            self.board.append(number)
            self.games_drawn += 1
            laid = self.bets.pop(game, None)
            if laid:
                paid = self._payout(laid, number)
                self._ledger += paid
                self._spins.append(
                    {
                        "game": game,
                        "number": number,
                        "areas": dict(laid),
                        "laid": sum(laid.values()),
                        "paid": paid,
                        "ledger": self._ledger,
                    }
                )

    def _payout(self, laid, number):
        paid = 0
        for area, stake in laid.items():
            if area in HALVES:
                if number in HALVES[area]:
                    paid += 2 * stake  # 1 to 1
                elif number == 0 and self.la_partage:
                    paid += stake // 2  # la partage: half of an even-money bet back
            elif number in DOZENS[area]:
                paid += 3 * stake  # 2 to 1
        return paid

    def select_chip(self, chip):
        if chip not in self.chips:
            raise ValueError(f"{self.name} has no chip of {chip!r}; its chips are {self.chips}")
        self.selected = chip

    def place(self, area):
        if self.selected is None:
            raise RuntimeError("no chip selected: click_at_base_unit comes before the clicks")
        game, offset = self._now()
        chip = cents(self.selected)
        on_area = self.bets.get(game, {}).get(area, 0)
        cap = cents(self.limits[6] if area in HALVES else self.limits[5])
        why = None
        if offset >= OPEN_SECONDS:
            why = "betting closed"
        elif on_area + chip > cap:
            why = "over the table limit"
        elif chip > self._ledger:
            why = "not enough in the account"
        if why:
            self.refused.append((game, area, self.selected, why))
            return False
        self.bets.setdefault(game, {})[area] = on_area + chip
        self._ledger -= chip
        self.last_bet_game = game
        return True

    def best_combination(self, amount):
        """The fewest chips making the amount, largest first; a rest smaller than
        the smallest chip cannot be laid and is left out."""
        left = cents(amount)
        combination = {}
        for chip in self.chips:
            count, left = divmod(left, cents(chip))
            if count:
                combination[chip] = count
        return combination

    # The books as of now: every game whose result is due is settled first.
    @property
    def ledger(self):
        """The player's account at the table, in cents."""
        self._draw_due()
        return self._ledger

    @property
    def spins(self):
        """Per game the player had chips in: its number, the chips laid on each area
        and in all, what the table paid and the ledger after it (amounts in cents)."""
        self._draw_due()
        return self._spins

    @property
    def balance(self):
        return self.ledger / 100


_tables = {}
_current = None  # the table the host looked at last
spoken = []  # what speak_message said, in order
saved_lists = []  # the lists handed to save_balance
last_record = None  # the last session record handed to save_data
outbox = []  # paths of the e-mail message files written by send_email


def open_table(casino, table, **settings):
    """Opens (or reopens) a simulated table; see Table for the settings."""
    global _current
    _tables[(casino, table)] = _current = Table(casino, table, **settings)
    return _current


def table_at(casino, table):
    """The table the host is looking at, opened with defaults on first use."""
    global _current
    found = _tables.get((casino, table))
    _current = found if found is not None else open_table(casino, table)
    return _current


def current_table():
    """The table the host looked at last, or None before any."""
    return _current


def is_light(casino, table):
    return table_at(casino, table).is_light()


def mute(casino, table):
    table_at(casino, table).muted = True


def speak_message():
    spoken.append("The table is not ready yet; the session starts as soon as it is.")


def max_bets(casino, table):
    found = table_at(casino, table)
    found.limit_questions += 1
    return list(found.limits)


def can_I_bet(casino, table):
    found = table_at(casino, table)
    found.limit_questions = 0
    return found.can_bet()


def bet_time_closed(casino, table):
    found = table_at(casino, table)
    found.limit_questions = 0
    return found.bet_time_closed()


def result_check(casino, table, attempts):
    return table_at(casino, table).last_number()


def find_best_combination(casino, table, currency, amount, version):
    return table_at(casino, table).best_combination(amount)


def click_at_base_unit(casino, table, currency, base_unit, balance, initial_balance, version):
    table_at(casino, table).select_chip(base_unit)


def click_on_first_half(casino, table):
    table_at(casino, table).place("1-18")


def click_on_second_half(casino, table):
    table_at(casino, table).place("19-36")


def click_on_twelve(casino, table, dozen):
    if dozen not in (1, 2, 3):
        raise ValueError(f"there is no dozen {dozen!r}")
    table_at(casino, table).place(f"dozen {dozen}")


def la_partage_tables():
    return list(LA_PARTAGE_TABLES)


def format_time(seconds):
    minutes, seconds = divmod(int(seconds), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}"


def records_dir():
    path = OUTPUT_DIR / "records"
    path.mkdir(parents=True, exist_ok=True)
    return path


# A session opens at its first saved list (or at its record) and closes with its
# record; the strategy saves its spin counts, then its balances, then the record.
_open_session = None
last_session = None  # {"session": key, "table": name} of the last closed session
LIST_NAMES = ["spins", "balances"]


def _keys_in_records():
    """Every session key the output folder already holds."""
    folder = records_dir()
    keys = set()
    lists = folder / "balance_lists.jsonl"
    if lists.exists():
        for line in lists.read_text(encoding="utf-8").splitlines():
            entry = json.loads(line) if line.strip() else None
            if isinstance(entry, dict):
                keys.add(entry.get("session"))
    sessions = folder / "sessions.csv"
    if sessions.exists():
        with open(sessions, newline="", encoding="utf-8") as f:
            keys.update(row.get("session") for row in csv.DictReader(f))
    return {int(key) for key in keys if key not in (None, "")}


def _session():
    global _open_session
    if _open_session is None:
        table = current_table()
        _open_session = {
            "session": max(_keys_in_records(), default=0) + 1,
            "table": table.name if table is not None else "",
            "lists": 0,
        }
    return _open_session


def save_balance(values):
    """Appends one list of a session (its spin counts or its balances) as a JSON
    line that carries the session key and the table."""
    saved_lists.append(values)
    session = _session()
    number = session["lists"]
    session["lists"] += 1
    line = {
        "session": session["session"],
        "table": session["table"],
        "list": LIST_NAMES[number] if number < len(LIST_NAMES) else f"list {number + 1}",
        "values": values,
    }
    with open(records_dir() / "balance_lists.jsonl", "a", encoding="utf-8") as f:
        f.write(json.dumps(line) + "\n")


# The strategy's nine items, with the session key in front and the table after the casino.
SESSION_COLUMNS = [
    "session",
    "date",
    "casino",
    "table",
    "strategy",
    "base_unit",
    "initial_balance",
    "goal",
    "final_balance",
    "result",
    "duration",
]


def save_data(record):
    """Appends a session record as a row of sessions.csv and closes the session."""
    global last_record, last_session, _open_session
    last_record = list(record)
    session = _session()
    path = records_dir() / "sessions.csv"
    new = not path.exists()
    row = [session["session"], *record[:2], session["table"], *record[2:]]
    with open(path, "a", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        if new:
            writer.writerow(SESSION_COLUMNS)
        writer.writerow(row)
    last_session = {"session": session["session"], "table": session["table"]}
    _open_session = None
    return path


def send_email(
    casino,
    table,
    to_addr,
    result,
    currency,
    base_unit,
    initial_balance,
    final_balance,
    goal,
    total_time,
    strategy,
    from_addr,
):
    """Writes the session summary as an e-mail message file into the outbox."""
    message = EmailMessage()
    message["From"] = from_addr
    message["To"] = to_addr
    key = (
        last_session["session"]
        if last_session is not None
        else max(_keys_in_records(), default=0) + 1
    )
    message["Subject"] = f"{strategy} session {key} at {casino}, {table}: {result}"
    message["Date"] = formatdate(localtime=True)
    message["Message-ID"] = make_msgid(domain="spinwright.invalid")
    message.set_content(
        f"Session: {key}\n"
        f"Strategy: {strategy}\n"
        f"Casino: {casino}\n"
        f"Table: {table}\n"
        f"Result: {result}\n"
        f"Base unit: {base_unit} {currency}\n"
        f"Starting balance: {initial_balance} {currency}\n"
        f"Final balance: {final_balance} {currency}\n"
        f"Goal: +{goal} {currency}\n"
        f"Duration: {total_time}\n"
    )
    folder = OUTPUT_DIR / "outbox"
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / f"session-{key:04d}-{strategy}-{result}.eml".replace(" ", "_")
    path.write_bytes(bytes(message))
    outbox.append(path)
    return path
