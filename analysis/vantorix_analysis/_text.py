"""The command line's tables: the setting's figures and what a session costs,
the plans beside it, the exposure ladder, the chance from a state, a replayed
session, the ranking of units, the frontier and the series, each printed as
soon as it is computed."""

from __future__ import annotations

import sys
import textwrap
from pathlib import Path

from vantorix_analysis import _exact
from vantorix_analysis._figures import (
    FromState,
    Frontier,
    Ladder,
    Main,
    Part,
    Plans,
    Ranking,
    Replay,
    Series,
)
from vantorix_analysis._options import Options

# A printed frontier splits its goals into blocks that keep lines this short.
TABLE_WIDTH = 100
# Why the host's filter leaves a unit out, as its search applies it.
FILTER_WHY = (
    "above the goal, the start or the loss limit, or with a base stake "
    "round(3 * unit, 2) that is not positive"
)


def percent(p: float) -> str:
    return f"{100 * p:.2f}%"


def chance(p: float) -> str:
    """A chance as a person reads it: one that rounds to 0% or 100% without
    being it is said so."""
    if p <= 0:
        return "never"
    if p >= 1:
        return "100%"
    if p < 0.00005:
        return "under 0.01%"
    if p > 0.99995:
        return "over 99.99%"
    return percent(p)


def duration(seconds: float) -> str:
    """A time in hours and minutes, or in seconds below a minute."""
    if round(seconds) < 60:
        return f"{round(seconds)} s"
    minutes = round(seconds / 60)
    if minutes < 60:
        return f"{minutes} min"
    return f"{minutes // 60} h {minutes % 60:02d} min"


def play_time(options: Options, spins: float) -> str:
    return duration(spins * options.seconds_per_spin)


def paragraph(text: str) -> None:
    print(textwrap.fill(text, TABLE_WIDTH, initial_indent="  ", subsequent_indent="  "))


def heading(text: str) -> None:
    print(textwrap.fill(text, TABLE_WIDTH))


def interval(simulation: _exact.SimulationResult) -> str:
    return f"{percent(simulation.low)} to {percent(simulation.high)}"


def aligned(rows: list[tuple[str, str]]) -> None:
    width = max(len(name) for name, _ in rows)
    for name, value in rows:
        print(f"  {name:<{width}}  {value}")


def print_main(options: Options, main: Main) -> None:
    print(
        f"Base unit {options.base_unit}, balance {options.balance}, goal +{options.goal}, "
        f"loss limit -{options.loss} ({options.variant_words})"
    )
    result, simulation = main.result, main.simulation
    if result is not None:
        low, high = result.host_estimate_range
        rows = [
            (
                "Chance of the goal",
                f"{percent(result.p_goal)}, the ceiling no strategy can pass "
                f"{percent(result.ceiling)}",
            ),
            ("Chance the loss limit stops it", percent(result.p_loss_limit)),
            ("Chance the table limit stops it", percent(result.p_table_limit)),
            ("Expected final balance", f"{result.expected_final_balance:.2f}"),
            ("Host's figure (95% of the time)", f"{low:.1f}% to {high:.1f}%"),
            ("States solved", f"{result.states:,} in {main.seconds:.3f} s"),
        ]
    else:
        rows = [("Exact figures", f"past the state cap: more than {options.state_cap:,} states")]
    if simulation is not None:
        rows.append(
            (
                "Monte Carlo chance of the goal",
                f"{percent(simulation.p_goal)} (95%: {interval(simulation)}; "
                f"{simulation.sessions:,} sessions, seed {options.seed})",
            )
        )
    aligned(rows)
    if result is not None:
        print_costs(options, result)


def ended_with(p: float, mean: float | None) -> str:
    if mean is None:
        return "never"
    return f"{percent(p)} of sessions, with a result of {mean:+.2f} on average"


def cents_or_less(amount: float) -> str:
    """An amount to the cent, or to a hundredth of a cent where that shows it."""
    return f"{amount:.4f}" if amount and abs(amount) < 0.005 else f"{amount:.2f}"


def no_spin(result: _exact.ExactResult) -> str:
    if result.p_goal == 1:
        return "the goal is met at the start"
    if result.p_loss_limit == 1:
        return "the base stake would take the balance below the loss floor"
    return "the first half bet is above the table limit"


def print_costs(options: Options, result: _exact.ExactResult) -> None:
    print()
    if result.expected_spins == 0:
        print(f"A session plays no spin here, so it costs nothing: {no_spin(result)}.")
        return
    print("What a session costs the player, on average:")
    spins = result.expected_spins
    aligned(
        [
            (
                "Expected result",
                f"{result.expected_result:+.2f} (the final balance less the start)",
            ),
            ("Expected amount staked", f"{result.expected_staked:.2f} in all"),
            ("Goal missed", ended_with(1 - result.p_goal, result.mean_loss_when_missed)),
            ("Goal reached", ended_with(result.p_goal, result.mean_gain_when_reached)),
            ("Worst result", f"{result.worst_result:+.2f}"),
            (
                "Expected spins",
                f"{spins:.1f}, about {play_time(options, spins)} at "
                f"{options.seconds_per_spin:g} s a spin (--seconds-per-spin)",
            ),
        ]
    )
    staked, rounding = result.expected_staked, result.expected_rounding
    if options.la_partage:
        edge, share, where = "2/111", f"-{staked:.2f} x 2 / 111", " with la partage"
    else:
        edge, share, where = "1/37", f"-{staked:.2f} / 37", ""
    sign = "-" if rounding < 0 else "+"
    print(
        f"  On average the house keeps {edge} of every stake{where}, whatever the stakes and stops:"
    )
    print(
        f"    {result.expected_result:+.2f} = {share} {sign} {cents_or_less(abs(rounding))} "
        "of rounding payouts to the cent"
    )


def print_plans(options: Options, plans: Plans) -> None:
    print()
    print("The strategy beside two simpler plans on the same table:")
    print(
        f"  {'':<10}  {'chance of':>9}  {'the loss limit':>14}  {'expected':>9}  "
        f"{'expected':>9}  {'':>11}  {'expected':>9}"
    )
    print(
        f"  {'plan':<10}  {'the goal':>9}  {'stops it':>14}  {'result':>9}  {'spins':>9}  "
        f"{'time':>11}  {'staked':>9}"
    )
    for row in plans.rows:
        print(
            f"  {row.plan:<10}  {percent(row.p_goal):>9}  {percent(row.p_loss_limit):>14}  "
            f"{row.expected_result:>+9.2f}  {row.expected_spins:>9.1f}  "
            f"{play_time(options, row.expected_spins):>11}  {row.expected_staked:>9.2f}"
        )
    base = round(3 * float(options.base_unit), 2)
    paragraph(
        "Bold play lays, each spin, one even-money stake of what reaches the goal or of all "
        "the room above the loss floor, whichever is less; flat bets lay the base stake "
        f"{base:.2f} on one even-money chance each spin. Bold play is the yardstick: without a "
        "table limit or la partage, no plan on even-money chances reaches the goal more often"
        + (
            f" (here the table limit caps its stakes too, at {options.max_half_bet})"
            if options.max_half_bet is not None
            else ""
        )
        + (
            " (here a zero gives half the stake back, which it was not built for)"
            if options.la_partage
            else ""
        )
        + f". No strategy at all passes the ceiling of {percent(plans.ceiling)}."
        + table_limit_stops(plans)
    )


def table_limit_stops(plans: Plans) -> str:
    """The share of sessions of each plan that neither the goal nor the loss
    limit ends: the table limit's."""
    rest = [
        f"{row.plan} {percent(left)}"
        for row in plans.rows
        if (left := 1 - row.p_goal - row.p_loss_limit) > 5e-5
    ]
    return f" The table limit stops the rest: {', '.join(rest)}." if rest else ""


def print_ladder(options: Options, ladder: Ladder) -> None:
    print()
    base = ladder.base_stake
    if not ladder.exposure.rungs:
        print(
            f"No stake is laid: the base stake {base:.2f} is above the loss limit "
            f"{float(options.loss):.2f}."
        )
        return
    print("How large the stakes grow: the stake doubles after each miss (both bets lost):")
    print(
        f"  {'stake':>10}  {'half bet':>10}  {'balance it needs':>16}  "
        f"{'chance a session lays it or more':>32}"
    )
    needed = 0.0
    for rung in ladder.exposure.rungs:
        needed = round(needed + rung.stake, 2)
        print(
            f"  {rung.stake:>10.2f}  {rung.half_bet:>10.2f}  {needed:>16.2f}  "
            f"{chance(rung.p_reach):>32}"
        )
    paragraph(
        "The balance a stake needs is what a run of misses from the base stake uses up to and "
        f"including it: {base:.2f} x (2^(k+1) - 1) for the stake {base:.2f} x 2^k. The loss "
        f"limit lets {float(options.loss):.2f} go."
    )
    if options.max_half_bet is None:
        print("  No table limit was given (--max-half-bet): none ends a session.")
    else:
        print(
            f"  Chance the table limit (a half bet above {options.max_half_bet}) ends a session: "
            f"{chance(ladder.exposure.p_table_limit)}"
        )


def print_from(options: Options, there: FromState) -> None:
    state, rest, whole = there.state, there.result, there.whole
    print()
    heading(
        f"The rest of a session from balance {state.balance}, high {state.high} and next stake "
        f"{state.stake}, beside the whole session:"
    )
    rows = [
        ("", "from there", "from the start"),
        ("Chance of the goal", percent(rest.p_goal), percent(whole.p_goal)),
        ("Chance the loss limit stops it", percent(rest.p_loss_limit), percent(whole.p_loss_limit)),
        (
            "Chance the table limit stops it",
            percent(rest.p_table_limit),
            percent(whole.p_table_limit),
        ),
        (
            "Expected final balance",
            f"{rest.expected_final_balance:.2f}",
            f"{whole.expected_final_balance:.2f}",
        ),
        ("Expected spins to the end", f"{rest.expected_spins:.1f}", f"{whole.expected_spins:.1f}"),
        ("Ceiling no strategy can pass", percent(rest.ceiling), percent(whole.ceiling)),
    ]
    width = max(len(name) for name, _, _ in rows)
    for name, there_, start in rows:
        print(f"  {name:<{width}}  {there_:>12}  {start:>14}")


def summary_of_chances(rows: list[_exact.ReplayRow]) -> str:
    """The chance of the goal at the start, its lowest and highest between the
    first spin and the last, and at the end."""
    first, last = rows[0], rows[-1]
    words = f"{percent(first.p_goal)} at the start"
    between = rows[1:-1]
    if between:
        low = min(between, key=lambda r: r.p_goal)
        high = max(between, key=lambda r: r.p_goal)
        words += (
            f"; along the way lowest {percent(low.p_goal)} (after spin {low.spin}), highest "
            f"{percent(high.p_goal)} (after spin {high.spin})"
        )
    if len(rows) > 1:
        words += f"; {percent(last.p_goal)} after the last spin"
    return words


def print_replay(options: Options, replay: Replay) -> None:
    rows = replay.rows
    spins = len(rows) - 1
    print()
    print(
        f"The session in {replay.played.path} replayed, {spins} spin{'s' if spins != 1 else ''}: "
        "the chance of the goal from each point"
    )
    print(
        f"  {'spin':>5}  {'balance':>10}  {'high':>10}  {'next stake':>10}  "
        f"{'chance of the goal':>18}  {'loss limit stops it':>19}  {'expected final':>14}"
    )
    for row in rows:
        print(
            f"  {row.spin:>5}  {row.balance:>10.2f}  {row.high:>10.2f}  {row.stake:>10.2f}  "
            f"{percent(row.p_goal):>18}  {percent(row.p_loss_limit):>19}  "
            f"{row.expected_final_balance:>14.2f}"
        )
    last = rows[-1]
    if replay.ended_by is not None:
        end = f"It ended at {last.balance:.2f}, stopped by {replay.ended_by}."
    else:
        end = (
            f"It had not ended: the rules play on from {last.balance:.2f} with a stake of "
            f"{last.stake:.2f}."
        )
    paragraph(f"{end} The chance of the goal: {summary_of_chances(rows)}.")


def print_ranking(options: Options, ranking: Ranking) -> None:
    print()
    dropped = ", ".join(str(unit) for unit in ranking.dropped)
    if not ranking.rows:
        print(
            f"No base unit of --units passes the host's filter ({FILTER_WHY}): {dropped}. The "
            f"host's search would return the first of its units, with 0.0."
        )
        return
    print(
        "Base units, best exact chance first (the host's search picks by "
        f"{_exact.HOST_SESSIONS}-session estimates):"
    )
    print(f"  {'unit':>8}  {'chance':>8}  {'host figure 95%':>17}  {'host picks it':>13}")
    past_cap = f"past the state cap: more than {options.state_cap:,} states"
    for row, simulation in zip(ranking.rows, ranking.simulations, strict=True):
        if row.p_goal is None:
            line = f"  {row.unit!s:>8}  {past_cap}"
            if simulation is not None:
                line += f"; Monte Carlo {percent(simulation.p_goal)} ({interval(simulation)})"
            print(line)
            continue
        low, high = _exact.host_estimate_range(row.p_goal)
        pick = row.host_pick_chance
        shown_pick = "unknown" if pick is None else percent(pick)
        print(
            f"  {row.unit!s:>8}  {percent(row.p_goal):>8}  {f'{low:.1f}% to {high:.1f}%':>17}"
            f"  {shown_pick:>13}"
        )
    if any(row.host_pick_chance is None for row in ranking.rows):
        print(
            "  The host's pick chances stay unknown while a unit is past the state cap: each "
            "depends on every unit's chance (a larger --state-cap solves it)."
        )
    if ranking.dropped:
        print(f"  Left out by the host's filter ({FILTER_WHY}): {dropped}")
    print()
    print(
        "What a session costs with each unit, on average (in the order above; the time at "
        f"{options.seconds_per_spin:g} s a spin):"
    )
    print(
        f"  {'unit':>8}  {'expected result':>15}  {'expected staked':>15}  "
        f"{'expected spins':>14}  {'time':>11}  {'result when missed':>18}"
    )
    for row in ranking.rows:
        result = row.result
        if result is None:
            print(f"  {row.unit!s:>8}  {past_cap}")
            continue
        missed = result.mean_loss_when_missed
        print(
            f"  {row.unit!s:>8}  {result.expected_result:>+15.2f}  {result.expected_staked:>15.2f}"
            f"  {result.expected_spins:>14.1f}  {play_time(options, result.expected_spins):>11}"
            f"  {'never missed' if missed is None else f'{missed:+.2f}':>18}"
        )


def is_setting(options: Options, row: _exact.FrontierRow) -> bool:
    return row.goal == options.goal and row.max_loss == options.loss


def print_frontier(options: Options, frontier: Frontier) -> None:
    goals, losses, rows = frontier.goals, frontier.losses, frontier.rows
    print()
    print(
        "Every goal at every loss limit: the chance of the goal and the expected result "
        "(* the setting above)"
    )
    corner = "loss limit \\ goal"
    label = max(len(corner), *(len(str(loss)) + 1 for loss in losses))
    cell = 15
    per_block = max(1, (TABLE_WIDTH - label - 2) // cell)
    for start in range(0, len(goals), per_block):
        block = range(start, min(start + per_block, len(goals)))
        print(f"  {corner:<{label}}" + "".join(f"{f'+{goals[j]}':>{cell}}" for j in block))
        for i, loss in enumerate(losses):
            cells = []
            for j in block:
                row = rows[i * len(goals) + j]
                mark = "*" if is_setting(options, row) else " "
                cells.append(f"{100 * row.p_goal:5.1f}% {row.expected_result:+7.1f}{mark}")
            print(f"  {f'-{loss}':>{label}}" + "".join(f"{c:>{cell}}" for c in cells))
    best = max(rows, key=lambda r: r.p_goal / r.ceiling if r.ceiling else 0)
    print(
        f"  Closest to its ceiling: goal +{best.goal}, loss limit -{best.max_loss}, "
        f"{percent(best.p_goal)} of {percent(best.ceiling)}"
    )


def money_words(options: Options, series: Series) -> str:
    s = series.result
    if series.money == "own":
        return f"on the player's own money, the starting balance {options.balance}"
    if series.money == "unlimited":
        return "with unlimited money"
    if series.money == "found":
        assert series.ruin is not None
        return (
            f"on a bankroll of {s.bankroll}, the least that keeps the chance of running short "
            f"before the last session within {100 * series.ruin:g}%"
        )
    return f"on a bankroll of {s.bankroll}"


def print_series(options: Options, series: Series) -> None:
    s = series.result
    print()
    unlimited = series.money == "unlimited"
    while_covered = (
        "" if unlimited else f", played while the money covers the loss limit {options.loss}"
    )
    heading(
        f"{s.sessions} sessions in a row {money_words(options, series)}, each from the "
        f"balance the last one left{while_covered} (every chance within {s.error_bound:.0e}):"
    )
    rows = [
        ("Chance of being ahead", percent(s.p_ahead)),
        ("Chance of being behind", percent(s.p_behind)),
        ("Chance of ending even", percent(s.p_even)),
        ("Expected total", f"{s.expected_total:+.2f}"),
        ("Total 5% / 50% / 95% of the time", f"{s.q05:+.2f} / {s.q50:+.2f} / {s.q95:+.2f}"),
        (f"Chance of losing more than {options.loss} in all", percent(s.p_beyond_loss_limit)),
    ]
    if not unlimited:
        rows += [
            ("Chance the money ran short before the last", percent(s.p_ruined)),
            ("Sessions played on average", f"{s.expected_sessions:.2f} of {s.sessions}"),
        ]
    aligned(rows)


def show(options: Options, part: Part) -> None:
    """Prints a part, and sends it on before the next part's solves."""
    if isinstance(part, Main):
        print_main(options, part)
    elif isinstance(part, Plans):
        print_plans(options, part)
    elif isinstance(part, Ladder):
        print_ladder(options, part)
    elif isinstance(part, FromState):
        print_from(options, part)
    elif isinstance(part, Replay):
        print_replay(options, part)
    elif isinstance(part, Ranking):
        print_ranking(options, part)
    elif isinstance(part, Frontier):
        print_frontier(options, part)
    else:
        print_series(options, part)
    sys.stdout.flush()


def show_charts(charts: list[Path]) -> None:
    for path in charts:
        print(f"Chart: {path}")
