"""The command line's options, each flag with its type, and the checks that
refuse a bad figure before any work, in the words the user typed."""

import argparse
import json
import math
import re
from dataclasses import dataclass
from decimal import Decimal, InvalidOperation
from pathlib import Path
from typing import NamedTuple, NoReturn, TypedDict

from vantorix_analysis import __version__, _exact
from vantorix_analysis._errors import EXIT_USAGE, FLAGS, CommandError, refused

type Amount = int | float

DEFAULT_SEED = 1
CHART_FORMATS = (".png", ".svg", ".pdf")
# Live play lays the stake, waits a second, then asks each second until the
# spin has closed and betting is open again: a spin takes one whole game. The
# stand-in host's table plays a game in 15 s open, 5 s closed and 3 s showing
# the result (host/Spinwright.py).
DEFAULT_SECONDS_PER_SPIN = 23.0
# A played session's balances take far less: a file this large is not one.
MOST_REPLAY_BYTES = 8 << 20


class Variant(TypedDict):
    mode: str
    la_partage: bool
    max_half_bet: Amount | None


class State(NamedTuple):
    """Where a session stands, as --from gives it."""

    balance: Amount
    high: Amount
    stake: Amount
    text: str  # as typed


@dataclass(frozen=True)
class Played:
    """A played session's balances, as --replay read them from `path`."""

    path: Path
    balances: list[Amount]


@dataclass(frozen=True)
class Options:
    base_unit: Amount
    balance: Amount
    goal: Amount
    loss: Amount
    mode: str
    la_partage: bool
    max_half_bet: Amount | None
    units: list[Amount] | None
    state_cap: int
    simulate: int | None
    seed: int
    plot: Path | None
    json: bool
    goals: list[Amount] | None
    losses: list[Amount] | None
    sessions: int | None
    bankroll: Amount | None
    ruin: float | None
    seconds_per_spin: float
    plans: bool
    exposure: bool
    from_state: State | None
    replay: Played | None

    @property
    def variant(self) -> Variant:
        return Variant(mode=self.mode, la_partage=self.la_partage, max_half_bet=self.max_half_bet)

    @property
    def variant_words(self) -> str:
        words = [f"mode {self.mode}"]
        if self.la_partage:
            words.append("la partage")
        if self.max_half_bet is not None:
            words.append(f"half bet at most {self.max_half_bet}")
        return ", ".join(words)

    @property
    def frontier_grid(self) -> tuple[list[Amount], list[Amount]] | None:
        """The goals and the loss limits of the frontier asked for: either grid
        alone takes the other from --goal or --loss."""
        if self.goals is None and self.losses is None:
            return None
        return (
            self.goals if self.goals is not None else [self.goal],
            self.losses if self.losses is not None else [self.loss],
        )


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        # argparse would print its usage block before the message.
        raise CommandError(f"{message} (--help lists the options)", EXIT_USAGE)


def amount(text: str) -> Amount:
    """An int where the text is one (the host passes ints and floats alike)."""
    try:
        return int(text)
    except ValueError:
        value = float(text)
    if not math.isfinite(value):
        # float() reads "1e400" as inf: the text typed is what to show.
        raise argparse.ArgumentTypeError(f"{text!r} is not a finite number")
    return value


def items(text: str, what: str, example: str) -> list[Amount]:
    """The amounts of a comma list, refusing an empty one or an empty item."""
    parts = [part.strip() for part in text.split(",")]
    if not any(parts):
        raise argparse.ArgumentTypeError(
            f"no {what} given: list them separated by commas, such as {example}"
        )
    if not all(parts):
        raise argparse.ArgumentTypeError(
            f"{text!r} has an empty item: list the {what}s separated by single commas, "
            f"such as {example}"
        )
    out = []
    for part in parts:
        try:
            out.append(amount(part))
        except ValueError:
            raise argparse.ArgumentTypeError(f"{part!r} is not a number") from None
    return out


def unit_list(text: str) -> list[Amount]:
    units = items(text, "base unit", "0.5,1,2")
    for i, unit in enumerate(units):
        if unit in units[:i]:
            raise argparse.ArgumentTypeError(f"{text!r} names {unit} twice: give each unit once")
    return units


def grid(text: str) -> list[Amount]:
    """Amounts from FIRST:LAST:STEP (LAST included when a step lands on it) or
    a comma list; ints where the text is one."""
    if ":" not in text:
        return items(text, "amount", "50,100,200")
    parts = [part.strip() for part in text.split(":")]
    if len(parts) != 3:
        raise argparse.ArgumentTypeError(
            f"invalid grid {text!r}: FIRST:LAST:STEP with a positive step, or a comma list"
        )
    numbers = []
    for part in parts:
        try:
            number = Decimal(part)
        except InvalidOperation:
            raise argparse.ArgumentTypeError(
                f"invalid grid {text!r}: {part!r} is not a number"
            ) from None
        if not number.is_finite() or not math.isfinite(float(number)):
            raise argparse.ArgumentTypeError(f"invalid grid {text!r}: {part!r} is not finite")
        numbers.append(number)
    first, last, step = numbers
    if step <= 0:
        raise argparse.ArgumentTypeError(
            f"invalid grid {text!r}: FIRST:LAST:STEP with a positive step, or a comma list"
        )
    if last < first:
        raise argparse.ArgumentTypeError(
            f"the range {text!r} runs backwards, from {parts[0]} down to {parts[1]}: "
            f"write it {parts[1]}:{parts[0]}:{parts[2]}"
        )
    count = int((last - first) / step) + 1
    if count > _exact.MOST_FRONTIER_CELLS:
        raise argparse.ArgumentTypeError(
            f"the range {text!r} holds {count:,} amounts, more than the "
            f"{_exact.MOST_FRONTIER_CELLS:,} a frontier computes at once: pass a larger step or "
            "a shorter range"
        )
    values = (first + k * step for k in range(count))
    return [int(v) if v == v.to_integral_value() else float(v) for v in values]


def money(text: str) -> Amount:
    """An amount, or "inf" for unlimited money."""
    if text.strip().lower() in ("inf", "infinity"):
        return math.inf
    return amount(text)


def chance(text: str) -> float:
    """A chance strictly between 0 and 1, as 0.01 or 1%."""
    typed = text.strip()
    try:
        value = float(typed[:-1]) / 100 if typed.endswith("%") else float(typed)
    except ValueError:
        value = math.nan
    if not 0 < value < 1:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not a chance between 0 and 1: write it 0.01 or 1%"
        )
    return value


def seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not (math.isfinite(value) and value > 0):
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive number of seconds")
    return value


def state(text: str) -> State:
    """BALANCE,HIGH,STAKE: three amounts."""
    parts = items(text, "amount", "950,1000,12")
    if len(parts) != 3:
        raise argparse.ArgumentTypeError(
            f"{text!r} gives {len(parts)} amount{'s' if len(parts) != 1 else ''}: give the "
            "balance, the highest balance so far and the next stake, such as 950,1000,12"
        )
    balance, high, stake = parts
    return State(balance, high, stake, text)


def played(text: str) -> Played:
    """The balances of a played session from a JSON file: a list, the start
    first and one after each spin. What is in the list is left to the rules'
    own check."""
    path = Path(text)
    try:
        size = path.stat().st_size
        if path.is_dir():
            raise argparse.ArgumentTypeError(f"{text!r} is a folder, not a file of balances")
        if size > MOST_REPLAY_BYTES:
            raise argparse.ArgumentTypeError(
                f"{text!r} holds {size:,} bytes, more than the {MOST_REPLAY_BYTES:,} a replay "
                "reads: a played session's list of balances takes far less"
            )
        data = path.read_text(encoding="utf-8")
    except OSError as error:
        raise argparse.ArgumentTypeError(f"cannot read {text!r}: {error.strerror}") from None
    except UnicodeDecodeError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a text file of JSON") from None
    try:
        balances = json.loads(data)
    except json.JSONDecodeError as error:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not JSON: {error.msg} at line {error.lineno} column {error.colno}"
        ) from None
    if not isinstance(balances, list):
        kind = (
            "an object"
            if isinstance(balances, dict)
            else "a string"
            if isinstance(balances, str)
            else "a single value"
        )
        raise argparse.ArgumentTypeError(
            f"{text!r} holds {kind}, not a list of balances (the start first, then the "
            "balance after each spin, such as [1000, 997, 1001])"
        )
    return Played(path, balances)


def whole(text: str) -> int:
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid count {text!r}: a whole number") from None


def positive_count(text: str) -> int:
    try:
        n = int(text)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive whole number")
    return n


def chart_path(text: str) -> Path:
    """The file the chart goes to, checked before any solve: with no suffix it
    is a .png, as matplotlib would write it."""
    path = Path(text)
    if not path.name:
        raise argparse.ArgumentTypeError(f"{text!r} is not a file name")
    if not path.suffix:
        path = path.with_name(path.name + ".png")
    if path.suffix.lower() not in CHART_FORMATS:
        raise argparse.ArgumentTypeError(
            f"{text!r}: a chart is written as {', '.join(CHART_FORMATS)}"
        )
    if not path.parent.is_dir():
        raise argparse.ArgumentTypeError(f"{text!r}: there is no folder {str(path.parent)!r}")
    return path


EPILOG = (
    "A long solve shows its progress on standard error: at a terminal a bar with the time "
    "spent and an estimate of the time left; into a file or a pipe a plain line at each "
    "quarter of the work. Every refusal is one line, 'error: ...': status 2 for what is "
    "refused before any work, 1 for a setting past --state-cap or a chart that cannot be "
    "written."
)


def parser() -> Parser:
    host = _exact.HOST_SESSIONS
    out = Parser(
        prog="python -m vantorix_analysis",
        description="Exact chances of a Vantorix session and what it costs the player, and the "
        f"spread of the host's {host}-session figure around them.",
        epilog=EPILOG,
        # A flag is named in a refusal as it was typed: no abbreviations.
        allow_abbrev=False,
    )
    out.add_argument(
        "--version",
        action="version",
        version=f"vantorix_analysis {__version__}",
        help="print the installed package's version and exit",
    )
    out.add_argument(
        "--base-unit",
        type=amount,
        required=True,
        metavar="X",
        help="the base unit; the base stake is round(3 * X, 2)",
    )
    out.add_argument("--balance", type=amount, required=True, metavar="X", help="starting balance")
    out.add_argument(
        "--goal", type=amount, required=True, metavar="X", help="profit goal above the balance"
    )
    out.add_argument(
        "--loss", type=amount, required=True, metavar="X", help="loss limit below the balance"
    )
    modes = _exact.MODES
    out.add_argument(
        "--mode",
        default=modes[0],
        choices=modes,
        help=f"play mode; only {modes[0]} plays the recovery stake",
    )
    out.add_argument("--la-partage", action="store_true", help="a zero refunds half the half bet")
    out.add_argument(
        "--max-half-bet",
        type=amount,
        default=None,
        metavar="X",
        help="table limit: stop when the next half bet is above it",
    )
    out.add_argument(
        "--units",
        type=unit_list,
        default=None,
        metavar="LIST",
        help="base units to rank, comma-separated: 0.5,1,2",
    )
    cap = _exact.DEFAULT_STATE_CAP
    out.add_argument(
        "--state-cap",
        type=positive_count,
        default=cap,
        metavar="N",
        help=f"solve exactly only a setting of at most N states (default {cap:,}); a larger "
        "one is refused as soon as a count from below of its states passes N (most at once, "
        "after the first group), otherwise once the solve has reached N states, its progress "
        "then showing at most the share of N used",
    )
    out.add_argument(
        "--simulate",
        type=positive_count,
        default=None,
        metavar="N",
        help="also play N sessions (Monte Carlo): the chance of the goal with its 95%% "
        "interval, in place of the exact figures of a setting past the state cap",
    )
    out.add_argument(
        "--seed",
        type=int,
        default=DEFAULT_SEED,
        metavar="S",
        help=f"the seed of --simulate (default {DEFAULT_SEED})",
    )
    out.add_argument(
        "--goals",
        type=grid,
        default=None,
        metavar="GRID",
        help="the frontier's goals: FIRST:LAST:STEP (25:500:25) or a comma list",
    )
    out.add_argument(
        "--losses",
        type=grid,
        default=None,
        metavar="GRID",
        help="the frontier's loss limits: FIRST:LAST:STEP (100:900:100) or a comma list",
    )
    out.add_argument(
        "--sessions",
        type=whole,
        default=None,
        metavar="N",
        help="play N sessions one after another, each from where the last ended",
    )
    out.add_argument(
        "--bankroll",
        type=money,
        default=None,
        metavar="X",
        help="with --sessions: the money played with (default: the starting balance, the "
        "player's own); a session is played only while it covers the loss limit; inf for "
        "unlimited money",
    )
    out.add_argument(
        "--ruin",
        type=chance,
        default=None,
        metavar="P",
        help="with --sessions: find the least bankroll on which the sessions run short before "
        "the last with a chance of at most P (0.01 or 1%%), and play them on it",
    )
    out.add_argument(
        "--seconds-per-spin",
        type=seconds,
        default=DEFAULT_SECONDS_PER_SPIN,
        metavar="S",
        help="how long one spin takes, for the times shown (default "
        f"{DEFAULT_SECONDS_PER_SPIN:g}: live play lays the stake, waits 1 s, then asks each "
        "second until the spin has closed and betting is open again, so a spin takes one "
        "whole game of the table; the stand-in host's table plays a game in 15 s open + 5 s "
        "closed + 3 s showing the result); give your table's game length",
    )
    out.add_argument(
        "--plans",
        action="store_true",
        help="the setting beside bold play and flat bets on the same table: chance of the "
        "goal, expected result, spins and amount staked",
    )
    out.add_argument(
        "--exposure",
        action="store_true",
        help="the ladder of stakes: each doubling of the base stake, its half bet, the "
        "balance a run of misses to it uses, and the chance that a session lays it",
    )
    out.add_argument(
        "--from",
        dest="from_state",
        type=state,
        default=None,
        metavar="BALANCE,HIGH,STAKE",
        help="the chances of the rest of a session from where it stands: its balance, its "
        "highest balance so far and the next stake (950,1000,12)",
    )
    out.add_argument(
        "--replay",
        type=played,
        default=None,
        metavar="FILE",
        help="a played session, from a JSON list of its balances (the start first, then one "
        "after each spin): the chance of the goal from each point",
    )
    out.add_argument(
        "--plot",
        type=chart_path,
        metavar="FILE.png",
        default=None,
        help="draw the chance by unit and the final-balance distribution (and, beside it, "
        "the frontier, the series, the plans, the exposure ladder and the replay asked for)",
    )
    out.add_argument(
        "--json", action="store_true", help="print one JSON object (with --plot, the charts too)"
    )
    return out


def parse(argv: list[str] | None) -> Options:
    """The options, every figure checked as the analysis would check it."""
    command = parser()
    options = Options(**vars(command.parse_args(argv)))
    if options.bankroll is not None and options.sessions is None:
        command.error("--bankroll needs --sessions: the number of sessions to play")
    if options.ruin is not None and options.sessions is None:
        command.error("--ruin needs --sessions: the number of sessions the bankroll must last")
    if options.ruin is not None and options.bankroll is not None:
        command.error("--ruin finds the bankroll itself: give --ruin or --bankroll, not both")
    check(options)
    return options


def check(options: Options) -> None:
    """Refuses, before any solve, every figure the analysis would refuse."""
    setting = (options.base_unit, options.balance, options.goal, options.loss)
    try:
        _exact.check_setting(*setting, state_cap=options.state_cap, **options.variant)
        for i, unit in enumerate(options.units or []):
            # The ranking drops a unit its filter refuses; only one beyond the
            # analysis's range is an error.
            if abs(unit) > _exact.NATIVE_LIMIT:
                try:
                    _exact.check_setting(unit, *setting[1:], **options.variant)
                except ValueError as error:
                    raise ValueError(str(error).replace("base_unit", f"units[{i}]", 1)) from None
    except (TypeError, ValueError) as error:
        raise refused(error) from None
    grids = options.frontier_grid
    if grids is not None:
        try:
            _exact.check_grid(*grids)
        except (TypeError, ValueError) as error:
            typed = [
                flag
                for flag, given in (("--goals", options.goals), ("--losses", options.losses))
                if given is not None
            ]
            raise refused(error, *typed) from None
    if options.sessions is not None:
        check_series(options)
    if options.from_state is not None:
        check_state(options, options.from_state)
    if options.replay is not None:
        check_replay(options, options.replay)


def setting_of(options: Options) -> tuple[Amount, Amount, Amount, Amount]:
    return (options.base_unit, options.balance, options.goal, options.loss)


# The checks below ask the analysis itself with a state cap of one: it refuses
# what no session can hold before it solves anything, and a state that can be
# played is then past the cap at once.


def check_state(options: Options, given: State) -> None:
    try:
        _exact.chance_from(
            *setting_of(options),
            balance=given.balance,
            high=given.high,
            stake=given.stake,
            state_cap=1,
            **options.variant,
        )
    except _exact.StateCapError:
        pass
    except (TypeError, ValueError) as error:
        raise CommandError(f"--from {given.text}: {error}", EXIT_USAGE) from None


# The replay names a balance by its index in the list.
BALANCE_AT = re.compile(r"\bbalances\[(\d+)\]")


def in_file_words(text: str) -> str:
    """A replay refusal with each balance named by its place in the file."""

    def place(match: re.Match[str]) -> str:
        at = int(match.group(1))
        which = "the starting balance" if at == 0 else f"the balance after spin {at}"
        return f"item {at + 1} ({which})"

    return BALANCE_AT.sub(place, text).replace("balances must", "the list must")


def check_replay(options: Options, given: Played) -> None:
    try:
        _exact.replay(*setting_of(options), given.balances, state_cap=1, **options.variant)
    except _exact.StateCapError:
        pass
    except (TypeError, ValueError) as error:
        raise CommandError(
            f"--replay {given.path}: {in_file_words(str(error))}", EXIT_USAGE
        ) from None


def check_series(options: Options) -> None:
    # numpy comes with the series, and only when one is asked for.
    from vantorix_analysis import _series

    # --ruin finds the bankroll, and the player's own money is told apart
    # below: either passes as unlimited here.
    own = options.bankroll is None and options.ruin is None
    bankroll = math.inf if options.bankroll is None else options.bankroll
    try:
        _series.check_series(*setting_of(options), options.sessions, bankroll=bankroll)
    except _series.InexactAmount as error:
        quantum = _series.QUARTER
        some = ", ".join(f"{k * quantum:g}" for k in range(1, 5))
        raise CommandError(
            f"--sessions plays only figures in multiples of {quantum:g} (base units {some}, ...): "
            f"{FLAGS[error.name]} {error.value!r} is not",
            EXIT_USAGE,
        ) from None
    except (TypeError, ValueError) as error:
        raise refused(error) from None
    if own and _series.cents(round(options.balance, 2)) < _series.cents(round(options.loss, 2)):
        raise CommandError(
            f"--sessions plays on the player's own money, the starting balance "
            f"{options.balance} (--balance), and it is below the loss limit {options.loss} "
            "(--loss): no session could be played; give --bankroll with the money the player "
            "holds, or --bankroll inf for unlimited money",
            EXIT_USAGE,
        )
