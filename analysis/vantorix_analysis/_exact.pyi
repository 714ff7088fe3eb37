# What the native module vantorix_analysis._exact exports, for the type checker.

from collections.abc import Callable, Iterable
from typing import Any, Final, Literal, final, overload

from _typeshed import structseq

type _Amount = int | float
type _Progress = Callable[[float], object] | None

DEFAULT_STATE_CAP: Final[int]
NATIVE_LIMIT: Final[int]
HOST_SESSIONS: Final[int]
MODES: Final[tuple[str, ...]]
MOST_FRONTIER_CELLS: Final[int]

class StateCapError(ValueError): ...

@final
class ExactResult(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = (
        "p_goal",
        "p_loss_limit",
        "p_table_limit",
        "expected_final_balance",
        "expected_spins",
        "expected_staked",
        "states",
        "final_balance_distribution",
        "host_estimate_range",
        "ceiling",
        "expected_result",
        "mean_loss_when_missed",
        "mean_gain_when_reached",
        "worst_result",
        "expected_rounding",
    )
    @property
    def p_goal(self) -> float: ...
    @property
    def p_loss_limit(self) -> float: ...
    @property
    def p_table_limit(self) -> float: ...
    @property
    def expected_final_balance(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def expected_staked(self) -> float: ...
    @property
    def states(self) -> int: ...
    @property
    def final_balance_distribution(self) -> tuple[tuple[float, float], ...]: ...
    @property
    def host_estimate_range(self) -> tuple[float, float]: ...
    @property
    def ceiling(self) -> float: ...
    @property
    def expected_result(self) -> float: ...
    @property
    def mean_loss_when_missed(self) -> float | None: ...
    @property
    def mean_gain_when_reached(self) -> float | None: ...
    @property
    def worst_result(self) -> float: ...
    @property
    def expected_rounding(self) -> float: ...

@final
class ExposureRow(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = ("stake", "half_bet", "p_reach")
    @property
    def stake(self) -> float: ...
    @property
    def half_bet(self) -> float: ...
    @property
    def p_reach(self) -> float: ...

@final
class Exposure(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = ("rungs", "p_table_limit")
    @property
    def rungs(self) -> tuple[ExposureRow, ...]: ...
    @property
    def p_table_limit(self) -> float: ...

@final
class ReplayRow(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = (
        "spin",
        "balance",
        "high",
        "stake",
        "p_goal",
        "p_loss_limit",
        "expected_final_balance",
    )
    @property
    def spin(self) -> int: ...
    @property
    def balance(self) -> float: ...
    @property
    def high(self) -> float: ...
    @property
    def stake(self) -> float: ...
    @property
    def p_goal(self) -> float: ...
    @property
    def p_loss_limit(self) -> float: ...
    @property
    def expected_final_balance(self) -> float: ...

@final
class UnitRow(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = ("unit", "p_goal", "host_pick_chance", "result")
    @property
    def unit(self) -> _Amount: ...
    @property
    def p_goal(self) -> float | None: ...
    @property
    def host_pick_chance(self) -> float | None: ...
    @property
    def result(self) -> ExactResult | None: ...

@final
class PlanRow(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = (
        "plan",
        "p_goal",
        "p_loss_limit",
        "expected_result",
        "expected_spins",
        "expected_staked",
    )
    @property
    def plan(self) -> str: ...
    @property
    def p_goal(self) -> float: ...
    @property
    def p_loss_limit(self) -> float: ...
    @property
    def expected_result(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def expected_staked(self) -> float: ...

@final
class FrontierRow(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = (
        "goal",
        "max_loss",
        "p_goal",
        "p_loss_limit",
        "p_table_limit",
        "expected_result",
        "expected_spins",
        "expected_staked",
        "ceiling",
    )
    @property
    def goal(self) -> _Amount: ...
    @property
    def max_loss(self) -> _Amount: ...
    @property
    def p_goal(self) -> float: ...
    @property
    def p_loss_limit(self) -> float: ...
    @property
    def p_table_limit(self) -> float: ...
    @property
    def expected_result(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def expected_staked(self) -> float: ...
    @property
    def ceiling(self) -> float: ...

@final
class SimulationResult(structseq[Any], tuple[Any, ...]):
    __match_args__: Final = ("p_goal", "low", "high", "sessions", "reached_goal")
    @property
    def p_goal(self) -> float: ...
    @property
    def low(self) -> float: ...
    @property
    def high(self) -> float: ...
    @property
    def sessions(self) -> int: ...
    @property
    def reached_goal(self) -> int: ...

def exact(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> ExactResult: ...
def check_setting(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> None: ...
def frontier(
    base_unit: _Amount,
    initial_balance: _Amount,
    goals: Iterable[_Amount],
    losses: Iterable[_Amount],
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> list[FrontierRow]: ...
def check_grid(goals: Iterable[_Amount], losses: Iterable[_Amount]) -> None: ...
@overload
def rank(
    units: Iterable[_Amount],
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
    results: Literal[True],
) -> list[UnitRow]: ...
@overload
def rank(
    units: Iterable[_Amount],
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
    results: Literal[False] = ...,
) -> list[tuple[_Amount, float | None, float | None]]: ...
def simulate(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    sessions: int,
    seed: object,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    progress: _Progress = ...,
) -> SimulationResult: ...
def host_estimate_range(p_goal: float, /) -> tuple[float, float]: ...
def host_pick_chances(p_goals: Iterable[float | None]) -> list[float]: ...
def exposure(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> Exposure: ...
def plans(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> list[PlanRow]: ...
def chance_from(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    balance: _Amount,
    high: _Amount,
    stake: _Amount,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> ExactResult: ...
def replay(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    balances: Iterable[_Amount],
    *,
    mode: str = ...,
    la_partage: bool = ...,
    max_half_bet: _Amount | None = ...,
    state_cap: int = ...,
    progress: _Progress = ...,
    workers: int | None = ...,
) -> list[ReplayRow]: ...
