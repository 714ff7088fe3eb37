"""Plain-Python model of the two simpler plans, bold play and flat bets on one
even-money chance, in integer cents, solved in exact fractions.

Written from the rules, independently of the module's code; it is not shipped.
Small settings only: the solve is a dense elimination over the playing balances.
"""

from fractions import Fraction

from support.chain_model import _solve


def cents(x):
    return round(round(x, 2) * 100)


def stake(plan, balance, start, floor, target, base_stake, limit):
    """The stake laid at `balance` in cents, or the reason it stops there."""
    if balance >= target:
        return "goal"
    if plan == "bold play":
        s = min(balance - floor, target - balance)
        if s <= 0:
            return "loss_limit"
        if limit is not None:
            s = min(s, limit)
            if s <= 0:
                return "table_limit"
        return s
    if balance - base_stake < floor:
        return "loss_limit"
    if limit is not None and base_stake > limit:
        return "table_limit"
    return base_stake


def plan(name, base_unit, initial_balance, goal, max_loss, la_partage=False, max_half_bet=None):
    """{p_goal, p_loss_limit, expected_result, expected_spins, expected_staked} in fractions."""
    start = cents(initial_balance)
    floor, target = start - cents(max_loss), start + cents(goal)
    limit = None if max_half_bet is None else cents(max_half_bet)
    base_stake = cents(3 * base_unit)
    at = lambda b: stake(name, b, start, floor, target, base_stake, limit)  # noqa: E731
    if isinstance(at(start), str):
        why = at(start)
        return dict(p_goal=Fraction(why == "goal"), p_loss_limit=Fraction(why == "loss_limit"),
                    expected_result=Fraction(0), expected_spins=Fraction(0),
                    expected_staked=Fraction(0))  # fmt: skip
    order, index, moves = [start], {start: 0}, {}
    for b in order:
        s = at(b)
        zero = b - s + s // 2 if la_partage else b - s
        moves[b] = [(b + s, Fraction(18, 37)), (b - s, Fraction(18, 37)), (zero, Fraction(1, 37))]
        for after, _ in moves[b]:
            if not isinstance(at(after), str) and after not in index:
                index[after] = len(order)
                order.append(after)
    n = len(order)
    # Rows of I - Q for x = Q x + r, one right-hand side a figure.
    rows = [dict({i: Fraction(1)}) for i in range(n)]
    figures = {k: [Fraction(0)] * n for k in ("goal", "loss", "final", "spins", "staked")}
    for i, b in enumerate(order):
        figures["spins"][i] = Fraction(1)
        figures["staked"][i] = Fraction(at(b))
        for after, p in moves[b]:
            why = at(after)
            if isinstance(why, str):
                figures["goal"][i] += p * (why == "goal")
                figures["loss"][i] += p * (why == "loss_limit")
                figures["final"][i] += p * after
            else:
                j = index[after]
                rows[i][j] = rows[i].get(j, Fraction(0)) - p
    x = {k: _solve(rows, v)[0] for k, v in figures.items()}
    return dict(
        p_goal=x["goal"],
        p_loss_limit=x["loss"],
        expected_result=(x["final"] - start) / 100,
        expected_spins=x["spins"],
        expected_staked=x["staked"] / 100,
    )
