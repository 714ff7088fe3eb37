"""Plain-Python model of the simulator, the estimate and the search: the oracle the module is tested against.

Written from the rules, independently of the module's code; it is not shipped.
"""

import math
import random


class Unplayable(ValueError):
    """The model's refusal; the module raises ValueError for the same figures."""


def ceil_to_precision(value, precision):
    if precision == 0:
        raise ValueError("Precision must be non-zero.")
    return round(math.ceil(value / precision) * precision, 10)


def _finite(x):
    if isinstance(x, int):
        return True
    if isinstance(x, float):
        return math.isfinite(x)
    return x - x == 0


def check_playable(base_unit, goal, max_loss):
    """Raises Unplayable for figures that would never end or play negative stakes."""
    if not round(3 * base_unit, 2) > 0:
        raise Unplayable("base_unit")
    if not _finite(round(goal, 2)):
        raise Unplayable("goal")
    if not _finite(round(max_loss, 2)):
        raise Unplayable("max_loss")


def simulate(base_unit, initial_balance, goal, max_loss, randint=None):
    """One offline session on the "low" layout; returns "yes" or "no"."""
    randint = randint or random.randint
    initial_balance = round(initial_balance, 2)
    last_balance = initial_balance
    balance = initial_balance
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet_amount = round(3 * base_unit, 2)
    check_playable(base_unit, goal, max_loss)
    while balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal:
        balance = round(balance - round(bet_amount, 2), 2)
        r = randint(0, 36)
        if 1 <= r <= 18:
            if 1 <= r <= 12:
                balance = round(balance + round(7 * bet_amount / 3, 2), 2)
            else:
                balance = round(balance + round(4 * bet_amount / 3, 2), 2)
            if balance >= round(last_balance, 2):
                last_balance = round(balance, 2)
                bet_amount = round(3 * base_unit, 2)
            elif round(balance + 2 * (2 * bet_amount / 3), 2) > round(last_balance, 2):
                difference = round(last_balance - balance, 2)
                difference = ceil_to_precision(difference, 3 * base_unit)
                bet_amount = round(difference, 2)
        else:
            bet_amount = round(2 * bet_amount, 2)
    return "yes" if balance >= initial_balance + goal else "no"


def percentage(base_unit, initial_balance, goal, max_loss, randint=None):
    check_playable(base_unit, round(goal, 2), round(max_loss, 2))
    count = 0
    repetition = 1000
    for _ in range(repetition):
        if simulate(base_unit, initial_balance, goal, max_loss, randint) == "yes":
            count += 1
    return round(count * 100 / repetition, 2)


def optimal_base_unit(base_units, initial_balance, goal, max_loss, randint=None):
    percentages = []
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            try:
                check_playable(base_unit, round(goal, 2), round(max_loss, 2))
            except Unplayable:
                percentages.append(0.0)
                continue
            percentages.append(percentage(base_unit, initial_balance, goal, max_loss, randint))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    return base_units[percentages.index(max_percentage)], max_percentage
