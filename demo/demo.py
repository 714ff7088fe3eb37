"""The main job against the stand-in host: live sessions, the host's estimate and
search for a sample setting beside its exact analysis, and the strategy installed
into a copy of the page."""

import math
import random
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The stand-in host's modules, and live_demo beside this file.
sys.path[:0] = [str(ROOT / "host"), str(ROOT / "demo")]

import Vantorix  # noqa: E402  (imports Spinwright and Live_Graph from the stand-in host)

# A sample setting: a table at the stand-in casino, 1000 to play with.
CASINO, TABLE, CURRENCY = "Stand-in Casino", "Lightning Roulette", "EUR"
BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS = 1, 1000, 100, 500
SEED = 2026
# A live spin takes one whole game of the table.
GAME_SECONDS = (
    Vantorix.Spinwright.OPEN_SECONDS
    + Vantorix.Spinwright.CLOSED_SECONDS
    + Vantorix.Spinwright.RESULT_SECONDS
)


def money(amount):
    return f"{float(amount):.2f}"


def run_estimate_and_search():
    print()
    print(
        f"The host's estimate and search for the sample setting: base unit {money(BASE_UNIT)}, start "
        f"{money(INITIAL_BALANCE)} {CURRENCY}, goal +{money(GOAL)}, loss limit "
        f"{money(MAX_LOSS)}; the generator is seeded with {SEED}"
    )
    random.seed(SEED)
    started = time.perf_counter()
    percentage = Vantorix.Vantorix_Percentage(
        BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS, "demo", False
    )
    share = percentage / 100
    spread = 100 * math.sqrt(share * (1 - share) / 1000)
    print(
        f"  the goal is reached before the loss limit in {percentage}% of 1000 simulated "
        f"sessions ({time.perf_counter() - started:.3f} s); another seed moves this by "
        f"about {spread:.1f} points (one standard deviation)"
    )

    random.seed(SEED)
    started = time.perf_counter()
    best, best_percentage = Vantorix.Vantorix_Optimal_Base_Unit(
        CASINO, TABLE, CURRENCY, INITIAL_BALANCE, GOAL, MAX_LOSS, "demo"
    )
    searched = time.perf_counter() - started
    candidates = Vantorix.Spinwright.get_base_units(CASINO, TABLE, CURRENCY)
    # The search's own estimates: the same seed, the same candidates in the same order.
    random.seed(SEED)
    estimates = [
        Vantorix.Vantorix_Percentage(unit, INITIAL_BALANCE, GOAL, MAX_LOSS, "demo", True)
        if unit <= GOAL and unit <= INITIAL_BALANCE and unit <= MAX_LOSS
        else None
        for unit in candidates
    ]
    print(
        f"  the best of the host's {len(candidates)} base units is {money(best)}, "
        f"with {best_percentage}% ({searched:.3f} s); each candidate's estimate:"
    )
    chosen = candidates.index(best)
    for i, (unit, estimate) in enumerate(zip(candidates, estimates, strict=True)):
        shown = (
            f"{estimate:5.1f}%"
            if estimate is not None
            else "not tried: above the goal, the start or the loss limit"
        )
        print(f"    base unit {money(unit):>6}  {shown}" + ("  <- chosen" if i == chosen else ""))
    if BASE_UNIT in candidates:
        explain_the_two_figures(percentage, candidates, estimates)
    print_exact_figures(percentage, candidates, best)


def explain_the_two_figures(percentage, candidates, estimates):
    """Why the sample unit's figure in the search differs from its estimate above,
    though the generator was seeded alike for both."""
    at = candidates.index(BASE_UNIT)
    before = [
        money(unit) for unit, e in zip(candidates[:at], estimates, strict=False) if e is not None
    ]
    if not before or estimates[at] is None:
        return
    print(
        f"  base unit {money(BASE_UNIT)} shows {estimates[at]:.1f}% in the search and "
        f"{percentage}% above, both after seeding {SEED}: the search plays its candidates' "
        f"sessions one after another from that one seeding, so {money(BASE_UNIT)}'s 1000 "
        f"sessions there use the draws left after those of {', '.join(before)}, not the first "
        f"ones; the two are two samples of the same chance"
    )


def print_exact_figures(percentage, candidates, best):
    """The exact figures of the sample setting beside the host's estimate."""
    import vantorix_analysis

    started = time.perf_counter()
    exact = vantorix_analysis.exact(BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS)
    solved = time.perf_counter() - started
    low, high = exact.host_estimate_range
    print(
        f"  exactly (vantorix_analysis, {exact.states:,} states in {solved:.3f} s): the goal "
        f"is reached in {100 * exact.p_goal:.2f}% of sessions, the host's {percentage}% "
        f"above is {percentage - 100 * exact.p_goal:+.2f} points off, and its figure falls "
        f"between {low:.1f}% and {high:.1f}% for 95% of seeds"
    )
    minutes = round(exact.expected_spins * GAME_SECONDS / 60)
    print(
        f"  the loss limit ends {100 * exact.p_loss_limit:.2f}% of sessions; on average a "
        f"session plays {exact.expected_spins:.1f} spins (about {minutes} min at the stand-in "
        f"table's {GAME_SECONDS:g} s a game), stakes {money(exact.expected_staked)} and ends at "
        f"{money(exact.expected_final_balance)} {CURRENCY} ({exact.expected_result:+.2f}): the "
        f"house keeps 1/37 of every stake, {money(exact.expected_staked)} / 37 = "
        f"{money(exact.expected_staked / 37)}"
        + (
            f", and rounding payouts to the cent adds {exact.expected_rounding:+.4f}"
            if exact.expected_rounding
            else ""
        )
    )
    ranking = vantorix_analysis.rank(candidates, INITIAL_BALANCE, GOAL, MAX_LOSS)
    print("  the host's base units by exact chance, with how often its search picks each:")
    for unit, p_goal, pick in ranking:
        print(f"    base unit {money(unit):>6}  {100 * p_goal:6.2f}%  picked {100 * pick:5.1f}%")
    # What the seed decided, from the same pick chances as the table above.
    chosen = next(pick for unit, _, pick in ranking if unit == best)
    other, other_pick = max(
        ((unit, pick) for unit, _, pick in ranking if unit != best), key=lambda row: row[1]
    )
    print(
        f"  so the search's {money(best)} above is one seed's pick: over all seeds it picks "
        f"{money(best)} {100 * chosen:.1f}% of the time and another unit "
        f"{100 * (1 - chosen):.1f}%, most often {money(other)} ({100 * other_pick:.1f}%)"
    )
    # The player's own money: a session is played only while it covers the loss limit.
    series = vantorix_analysis.series(BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS, 20)
    print(
        f"  20 sessions in a row on the player's own {money(series.bankroll)} {CURRENCY}, each "
        f"from where the last one ended and played only while the money covers the loss limit "
        f"of {money(MAX_LOSS)}: ahead at the end in {100 * series.p_ahead:.2f}% of cases, "
        f"{money(series.expected_total)} {CURRENCY} in all on average; the money runs short "
        f"before the 20th session in {100 * series.p_ruined:.2f}% of cases, and "
        f"{series.expected_sessions:.1f} sessions are played on average"
    )
    print(
        f"  no strategy reaches +{money(GOAL)} before -{money(MAX_LOSS)} more often than "
        f"{100 * exact.ceiling:.2f}% of the time at a table whose game is at most fair; "
        f"this one does {100 * exact.p_goal:.2f}%"
    )


def main():
    from live_demo import run_live_demo

    run_live_demo(CASINO, TABLE, CURRENCY, BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS)
    run_estimate_and_search()
    from install_page import install_into_copy

    page = install_into_copy(ROOT / "out" / "page")
    print()
    index = page / "index.html"
    if index.is_relative_to(Path.cwd()):
        index = index.relative_to(Path.cwd())
    print(
        f"Vantorix installed into a copy of the host's page, as a frozen host would at its "
        f"first import of Add_strategy_Vantorix: {index}"
    )


if __name__ == "__main__":
    main()
