"""What the page and the API are sent, read as the analysis's own arguments.
Typed text becomes an int or a float where it reads as one and is otherwise
passed on as it came, so that every refusal is the analysis's own text; each
refusal names the input it is about."""

from __future__ import annotations

import math
import re
from collections.abc import Mapping
from dataclasses import dataclass
from decimal import Decimal, InvalidOperation
from typing import Any, cast

from vantorix_analysis import _exact

type Amount = int | float

# The inputs, each named as the analysis names its parameter.
SETTING = ("base_unit", "initial_balance", "goal", "max_loss")
NAMES = (
    *SETTING,
    "mode",
    "la_partage",
    "max_half_bet",
    "state_cap",
    "units",
    "goals",
    "losses",
    "sessions",
    "bankroll",
    "balance",
    "high",
    "stake",
    "balances",
    "seconds_per_spin",
)
# A refusal's text starts with the parameter it refuses, or an item of a list.
_LEADING = re.compile(rf"^({'|'.join(NAMES)})(?:\[(\d+)\])?\b")
_INT = re.compile(r"[+-]?\d{1,30}")
# Longer text is no amount a player types; it goes on as text, to be refused.
LONGEST_NUMBER = 64
LONGEST_LIST = 200
# A pasted session: at most this much text and this many balances.
LONGEST_PASTE = 256 * 1024
MOST_BALANCES = 20_000
DEFAULT_SECONDS_PER_SPIN = 23
# The frontier a page shows: this many goals and loss limits unless typed.
GRID_SIZE = 20


class Refused(ValueError):
    """An input the analysis refuses: `field` is the input (None for the
    setting as a whole), `text` the analysis's words."""

    def __init__(self, field: str | None, text: str) -> None:
        super().__init__(text)
        self.field = field
        self.text = text


def refusal(error: Exception, default: str | None = None) -> Refused:
    text = str(error)
    match = _LEADING.match(text)
    return Refused(match.group(1) if match else default, text)


def number(value: object) -> object:
    """An int or a float from typed text; anything else as it came."""
    if not isinstance(value, str):
        return value
    text = value.strip()
    if len(text) > LONGEST_NUMBER:
        return value
    if _INT.fullmatch(text):
        return int(text)
    try:
        return float(text)
    except ValueError:
        return value


def blank(value: object) -> bool:
    return value is None or (isinstance(value, str) and not value.strip())


def optional_number(value: object) -> object:
    return None if blank(value) else number(value)


def items(value: object, name: str) -> list[object]:
    """The items of a list typed as text (commas or spaces between them) or sent
    as a JSON array."""
    if isinstance(value, list | tuple):
        pieces: list[object] = list(value)
    elif isinstance(value, str):
        pieces = [piece for piece in re.split(r"[,;\s]+", value.strip()) if piece]
    else:
        raise Refused(name, f"{name} must be a list of amounts, not {type(value).__name__}")
    return [number(piece) for piece in pieces]


@dataclass(frozen=True)
class Setting:
    base_unit: Amount
    initial_balance: Amount
    goal: Amount
    max_loss: Amount
    mode: str
    la_partage: bool
    max_half_bet: Amount | None
    state_cap: int

    @property
    def args(self) -> tuple[Amount, Amount, Amount, Amount]:
        return (self.base_unit, self.initial_balance, self.goal, self.max_loss)

    @property
    def variant(self) -> dict[str, Any]:
        return {
            "mode": self.mode,
            "la_partage": self.la_partage,
            "max_half_bet": self.max_half_bet,
            "state_cap": self.state_cap,
        }


def cap_of(params: Mapping[str, object], server_cap: int) -> int:
    """The state cap of a request: the server's, or a smaller one it asks for."""
    asked = params.get("state_cap")
    if blank(asked):
        return server_cap
    asked = number(asked)
    if not isinstance(asked, int) or isinstance(asked, bool) or asked < 1:
        raise Refused("state_cap", f"state_cap must be a positive int, got {asked!r}")
    if asked > server_cap:
        raise Refused(
            "state_cap",
            f"state_cap {asked:,} is above this server's cap of {server_cap:,} states "
            "(serve --state-cap)",
        )
    return asked


def setting(params: Mapping[str, object], server_cap: int) -> Setting:
    """The setting, checked by the analysis's own check_setting."""
    amounts = [number(params.get(name)) for name in SETTING]
    mode = params.get("mode", _exact.MODES[0])
    la_partage = params.get("la_partage", False)
    max_half_bet = optional_number(params.get("max_half_bet"))
    cap = cap_of(params, server_cap)
    try:
        _exact.check_setting(
            *amounts,  # type: ignore[arg-type]
            mode=mode,  # type: ignore[arg-type]
            la_partage=la_partage,  # type: ignore[arg-type]
            max_half_bet=max_half_bet,  # type: ignore[arg-type]
            state_cap=cap,
        )
    except (TypeError, ValueError) as error:
        raise refusal(error) from None
    # check_setting passed, so each is of the type it names.
    base_unit, initial_balance, goal, max_loss = cast(list[Amount], amounts)
    return Setting(
        base_unit,
        initial_balance,
        goal,
        max_loss,
        cast(str, mode),
        cast(bool, la_partage),
        cast(Amount | None, max_half_bet),
        cap,
    )


def seconds_per_spin(params: Mapping[str, object]) -> float:
    value = params.get("seconds_per_spin")
    if blank(value):
        return float(DEFAULT_SECONDS_PER_SPIN)
    seconds = number(value)
    if (
        not isinstance(seconds, int | float)
        or isinstance(seconds, bool)
        or not math.isfinite(seconds)
        or seconds <= 0
    ):
        raise Refused(
            "seconds_per_spin",
            f"seconds_per_spin must be a positive number of seconds, got {value!r}",
        )
    return float(seconds)


def units(params: Mapping[str, object], current: Setting) -> list[Amount]:
    """The host's base units, each checked as a base unit of the setting."""
    value = params.get("units")
    listed = items(value if value is not None else "", "units")
    if len(listed) > LONGEST_LIST:
        raise Refused("units", f"units holds {len(listed)} base units: list at most {LONGEST_LIST}")
    for i, unit in enumerate(listed):
        if isinstance(unit, int | float) and not isinstance(unit, bool):
            if math.isfinite(unit) and abs(unit) <= _exact.NATIVE_LIMIT:
                continue  # the ranking drops a unit its filter refuses
        try:
            _exact.check_setting(unit, *current.args[1:], **current.variant)  # type: ignore[arg-type]
        except (TypeError, ValueError) as error:
            text = str(error).replace("base_unit", f"units[{i}]", 1)
            raise Refused("units", text) from None
    return listed  # type: ignore[return-value]


def nice_step(span: float) -> Amount:
    """A round step near span: 1, 2, 2.5 or 5 times a power of ten, in cents at least."""
    if span <= 0.01:
        return 0.01
    power = 10.0 ** math.floor(math.log10(span))
    for factor in (1, 2, 2.5, 5, 10):
        if span <= factor * power * 1.0000001:
            step = round(factor * power, 2)
            return int(step) if step == int(step) else step
    raise AssertionError("unreachable")


def auto_grid(initial_balance: Amount, name: str) -> list[Amount]:
    """GRID_SIZE round amounts: goals up to half the start, loss limits up to the start."""
    share = 2 if name == "goals" else 1
    step = nice_step(float(initial_balance) / share / GRID_SIZE)
    amounts = [Decimal(str(step)) * k for k in range(1, GRID_SIZE + 1)]
    return [int(a) if a == a.to_integral_value() else float(a) for a in amounts]


def grid(value: object, name: str, initial_balance: Amount) -> list[Amount]:
    """A frontier's axis: FIRST:LAST:STEP, a list, or blank for a round one."""
    if blank(value):
        return auto_grid(initial_balance, name)
    if isinstance(value, str) and ":" in value:
        pieces = [piece.strip() for piece in value.split(":")]
        try:
            if len(pieces) != 3:
                raise InvalidOperation
            first, last, step = (Decimal(piece) for piece in pieces)
        except InvalidOperation:
            raise Refused(
                name, f"{name} {value!r}: FIRST:LAST:STEP with a positive step, or a list"
            ) from None
        if not all(x.is_finite() for x in (first, last, step)) or step <= 0 or last < first:
            raise Refused(
                name,
                f"{name} {value!r}: FIRST:LAST:STEP from FIRST up to LAST with a positive step, "
                "or a list",
            )
        count = int((last - first) / step) + 1
        if count > _exact.MOST_FRONTIER_CELLS:
            raise Refused(
                name,
                f"{name} {value!r} holds {count:,} amounts, more than the "
                f"{_exact.MOST_FRONTIER_CELLS:,} a frontier computes at once",
            )
        values = (first + k * step for k in range(count))
        return [int(v) if v == v.to_integral_value() else float(v) for v in values]
    listed = items(value, name)
    if len(listed) > _exact.MOST_FRONTIER_CELLS:
        raise Refused(name, f"{name} holds more than {_exact.MOST_FRONTIER_CELLS:,} amounts")
    return listed  # type: ignore[return-value]


def frontier_grid(
    params: Mapping[str, object], current: Setting
) -> tuple[list[Amount], list[Amount]]:
    goals = grid(params.get("goals"), "goals", current.initial_balance)
    losses = grid(params.get("losses"), "losses", current.initial_balance)
    try:
        _exact.check_grid(goals, losses)
    except (TypeError, ValueError) as error:
        raise refusal(error, "goals") from None
    return goals, losses


def series_inputs(params: Mapping[str, object], current: Setting) -> tuple[int, Amount | None]:
    """The sessions and the bankroll (None: the player's own, the start; inf:
    unlimited), checked by the series' own checks."""
    from vantorix_analysis import _series

    sessions = number(params.get("sessions"))
    bankroll = optional_number(params.get("bankroll"))
    try:
        _series.check_series(*current.args, sessions, bankroll=bankroll)
    except (TypeError, ValueError) as error:
        # A bankroll refused as the player's own money names the start.
        default = "bankroll" if "bankroll" in str(error) else "sessions"
        raise refusal(error, default) from None
    return sessions, bankroll  # type: ignore[return-value]


def state_inputs(params: Mapping[str, object]) -> tuple[object, object, object]:
    """The balance, its high and the next stake of chance_from, which checks them."""
    return (number(params.get("balance")), number(params.get("high")), number(params.get("stake")))


def balances(params: Mapping[str, object]) -> list[object]:
    """A played session's balances, pasted or read from a file by the page: data
    only, as amounts, within a size the page can show."""
    value = params.get("balances")
    if isinstance(value, str) and len(value) > LONGEST_PASTE:
        raise Refused(
            "balances", f"balances holds {len(value):,} characters: paste at most {LONGEST_PASTE:,}"
        )
    listed = items(value if value is not None else "", "balances")
    if len(listed) > MOST_BALANCES:
        raise Refused(
            "balances", f"balances holds {len(listed):,} balances: paste at most {MOST_BALANCES:,}"
        )
    if not listed:
        raise Refused("balances", "balances must hold at least the starting balance")
    return listed
