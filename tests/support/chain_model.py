"""Plain-Python model of the exact analysis: one session as an absorbing chain,
stepped with the interpreter's own numbers and solved in exact fractions.

Written from the rules, independently of the module's code; it is not shipped.
Small settings only: the solve is a dense elimination over the playing states.
"""

import math
from dataclasses import dataclass
from fractions import Fraction

# Of the 37 numbers: a dozen, the rest of the half, zero, the other half.
SPINS = (("dozen", 12), ("rest", 6), ("zero", 1), ("other", 18))


def ceil_to_precision(value, precision):
    return round(math.ceil(value / precision) * precision, 10)


@dataclass(frozen=True)
class Variant:
    mode: str = "Conservative"
    la_partage: bool = False
    max_half_bet: object = None


def settle(state, spin, base_unit, variant):
    """One spin from (balance, last_balance, bet_amount), as live play settles it."""
    balance, last_balance, bet_amount = state
    stake = bet_amount
    balance = round(balance - round(bet_amount, 2), 2)
    if spin == "dozen":
        balance = round(balance + round(7 * bet_amount / 3, 2), 2)
    elif spin == "rest":
        balance = round(balance + round(4 * bet_amount / 3, 2), 2)
    if spin in ("dozen", "rest"):
        if balance >= round(last_balance, 2):
            last_balance = round(balance, 2)
            bet_amount = round(3 * base_unit, 2)
        elif variant.mode == "Conservative" and round(
            balance + 2 * (2 * bet_amount / 3), 2
        ) > round(last_balance, 2):
            difference = round(last_balance - balance, 2)
            difference = ceil_to_precision(difference, 3 * base_unit)
            bet_amount = round(difference, 2)
    else:
        bet_amount = round(2 * bet_amount, 2)
    if spin == "zero" and variant.la_partage:
        balance = round(balance + round(0.5 * (2 * stake / 3), 2), 2)
    return balance, last_balance, bet_amount


def cents(x):
    """An amount kept in cents, as the exact fraction it stands for."""
    return Fraction(round(x * 100), 100)


def rounding(state, spin, variant):
    """What rounding to cents adds to one spin's payout or refund, exactly."""
    stake = cents(state[2])
    if spin == "dozen":
        return cents(round(7 * state[2] / 3, 2)) - 7 * stake / 3
    if spin == "rest":
        return cents(round(4 * state[2] / 3, 2)) - 4 * stake / 3
    if spin == "zero" and variant.la_partage:
        return cents(round(0.5 * (2 * state[2] / 3), 2)) - stake / 3
    return Fraction(0)


def stop(state, initial_balance, goal, max_loss, variant, lay_limit=None):
    """The stop rule that fails before the next spin, or None; "laid" for a
    stake at or above `lay_limit` that the session would lay."""
    balance, _, bet_amount = state
    if not balance >= (initial_balance - max_loss) + bet_amount:
        return "loss_limit"
    if not balance < initial_balance + goal:
        return "goal"
    limit = variant.max_half_bet
    if limit is not None and not round(2 * bet_amount / 3, 2) <= limit:
        return "table_limit"
    if lay_limit is not None and bet_amount >= lay_limit:
        return "laid"
    return None


def _key(state):
    # Equal amounts of different types (97 and 97.0) behave alike: one state.
    return tuple(float(x) for x in state)


@dataclass
class Exact:
    p_goal: Fraction
    p_loss_limit: Fraction
    p_table_limit: Fraction
    expected_final_balance: Fraction
    expected_spins: Fraction
    expected_staked: Fraction
    expected_rounding: Fraction
    p_laid: Fraction
    states: int
    final_balances: dict  # balance (float) -> Fraction


DEFAULT = Variant()


def exact(
    base_unit, initial_balance, goal, max_loss, variant=DEFAULT, *, start=None, lay_limit=None
):
    """The session's figures; from `start` (balance, high, stake) for the rest of
    a session, and with `lay_limit` stopped at a stake at or above it."""
    initial_balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    if start is None:
        start = (initial_balance, initial_balance, round(3 * base_unit, 2))
    else:
        balance, high, stake = start
        start = (round(balance, 2), round(high, 2), round(stake, 2))
    states = {_key(start): start}
    order = [_key(start)]
    edges = {}  # playing state -> [(next state, Fraction)]
    stops = {}
    roundings = {}  # playing state -> its spin's expected rounding
    for key in order:
        state = states[key]
        why = stop(state, initial_balance, goal, max_loss, variant, lay_limit)
        if why:
            stops[key] = why
            continue
        out = []
        for spin, ways in SPINS:
            nxt = settle(state, spin, base_unit, variant)
            roundings[key] = roundings.get(key, Fraction(0)) + Fraction(ways, 37) * rounding(
                state, spin, variant
            )
            k = _key(nxt)
            if k not in states:
                states[k] = nxt
                order.append(k)
            out.append((k, Fraction(ways, 37)))
        edges[key] = out

    # Expected visits: v = e_start + Q^T v over the playing states.
    playing = list(edges)
    index = {k: i for i, k in enumerate(playing)}
    n = len(playing)
    rows = [dict() for _ in range(n)]  # row j: v_j - sum_i Q[i][j] v_i = [j == 0]
    rhs = [Fraction(0)] * n
    if _key(start) in index:
        rhs[index[_key(start)]] = Fraction(1)
    for j in range(n):
        rows[j][j] = Fraction(1)
    for i, k in enumerate(playing):
        for nxt, p in edges[k]:
            if nxt in index:
                j = index[nxt]
                rows[j][i] = rows[j].get(i, Fraction(0)) - p
    visits = _solve(rows, rhs)

    ended = {k: Fraction(0) for k in stops}
    if _key(start) in stops:
        ended[_key(start)] = Fraction(1)
    for i, k in enumerate(playing):
        for nxt, p in edges[k]:
            if nxt in stops:
                ended[nxt] += visits[i] * p
    target = initial_balance + goal
    final_balances = {}
    for k, m in ended.items():
        if stops[k] != "laid":
            final_balances[k[0]] = final_balances.get(k[0], Fraction(0)) + m
    return Exact(
        p_goal=sum((m for k, m in ended.items() if states[k][0] >= target), Fraction(0)),
        p_loss_limit=sum((m for k, m in ended.items() if stops[k] == "loss_limit"), Fraction(0)),
        p_table_limit=sum((m for k, m in ended.items() if stops[k] == "table_limit"), Fraction(0)),
        expected_final_balance=sum((m * Fraction(k[0]) for k, m in ended.items()), Fraction(0)),
        expected_spins=sum(visits, Fraction(0)),
        expected_staked=sum(
            (visits[i] * Fraction(states[k][2]) for i, k in enumerate(playing)), Fraction(0)
        ),
        expected_rounding=sum(
            (visits[i] * roundings[k] for i, k in enumerate(playing)), Fraction(0)
        ),
        p_laid=sum((m for k, m in ended.items() if stops[k] == "laid"), Fraction(0)),
        states=len(states),
        final_balances=final_balances,
    )


def _solve(rows, rhs):
    """Gaussian elimination on sparse rows of fractions (the matrix is I - Q^T)."""
    n = len(rows)
    rows = [dict(r) for r in rows]
    rhs = list(rhs)
    for col in range(n):
        pivot = next(r for r in range(col, n) if rows[r].get(col, 0) != 0)
        rows[col], rows[pivot] = rows[pivot], rows[col]
        rhs[col], rhs[pivot] = rhs[pivot], rhs[col]
        head = rows[col][col]
        for r in range(col + 1, n):
            factor = rows[r].get(col)
            if not factor:
                continue
            factor = factor / head
            for c, value in rows[col].items():
                rows[r][c] = rows[r].get(c, Fraction(0)) - factor * value
            rhs[r] -= factor * rhs[col]
    x = [Fraction(0)] * n
    for r in range(n - 1, -1, -1):
        total = rhs[r] - sum(v * x[c] for c, v in rows[r].items() if c > r)
        x[r] = total / rows[r][r]
    return x
