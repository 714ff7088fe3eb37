"""python -m vantorix_analysis: the exact figures of a setting, the ranking of
base units with the host's pick chances, and a chart of both."""

import argparse
import contextlib
import json
import math
import os
import sys
import time
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

from vantorix_analysis import StateCapError, _decisions, exact, host_estimate_range, rank, simulate

# A refusal, a command line argparse refuses, Ctrl-C and a closed output pipe,
# the last two as a shell shows a command that SIGINT or SIGPIPE ended.
EXIT_REFUSED, EXIT_USAGE, EXIT_INTERRUPTED, EXIT_CLOSED_PIPE = 1, 2, 130, 141
DEFAULT_STATE_CAP = 50_000_000
DEFAULT_SEED = 1
CHART_FORMATS = (".png", ".svg", ".pdf")
PLOT_INSTALL = 'pip install "vantorix[plot]"'


class CommandError(Exception):
    """A refusal, told as one line on standard error."""

    def __init__(self, text, status=EXIT_REFUSED):
        super().__init__(text)
        self.status = status


class Parser(argparse.ArgumentParser):
    def error(self, message):
        # argparse would print its usage block before the message.
        raise CommandError(f"{message} (--help lists the options)", EXIT_USAGE)


def amount(text):
    """An int where the text is one (the host passes ints and floats alike)."""
    try:
        return int(text)
    except ValueError:
        value = float(text)
    if not math.isfinite(value):
        # float() reads "1e400" as inf: the text typed is what to show.
        raise argparse.ArgumentTypeError(f"{text!r} is not a finite number")
    return value


def unit_list(text):
    units = []
    for part in filter(None, (part.strip() for part in text.split(","))):
        try:
            units.append(amount(part))
        except ValueError:
            raise argparse.ArgumentTypeError(f"{part!r} is not a number") from None
    if not units:
        raise argparse.ArgumentTypeError(
            "no base unit given: list them separated by commas, such as 0.5,1,2"
        )
    return units


def positive_count(text):
    try:
        n = int(text)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive whole number")
    return n


def chart_path(text):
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


def parse(argv):
    parser = Parser(
        prog="python -m vantorix_analysis",
        description="Exact chances of a Vantorix session, and the spread of the host's "
        "1000-session figure around them.",
    )
    parser.add_argument("--base-unit", type=amount, required=True)
    parser.add_argument("--balance", type=amount, required=True, help="starting balance")
    parser.add_argument("--goal", type=amount, required=True, help="profit goal above the balance")
    parser.add_argument("--loss", type=amount, required=True, help="loss limit below the balance")
    parser.add_argument(
        "--mode",
        default="Conservative",
        help="play mode; only Conservative plays the recovery stake",
    )
    parser.add_argument(
        "--la-partage", action="store_true", help="a zero refunds half the half bet"
    )
    parser.add_argument(
        "--max-half-bet",
        type=amount,
        default=None,
        help="table limit: stop when the next half bet is above it",
    )
    parser.add_argument(
        "--units", type=unit_list, default=None, help="base units to rank, comma-separated: 0.5,1,2"
    )
    parser.add_argument(
        "--state-cap",
        type=positive_count,
        default=DEFAULT_STATE_CAP,
        metavar="N",
        help=f"solve exactly only a setting of at most N states (default {DEFAULT_STATE_CAP:,}); "
        "a larger one is refused at once",
    )
    parser.add_argument(
        "--simulate",
        type=positive_count,
        default=None,
        metavar="N",
        help="also play N sessions (Monte Carlo): the chance of the goal with its 95%% "
        "interval, in place of the exact figures of a setting past the state cap",
    )
    parser.add_argument(
        "--seed",
        type=int,
        default=DEFAULT_SEED,
        help=f"the seed of --simulate (default {DEFAULT_SEED})",
    )
    parser.add_argument(
        "--plot",
        type=chart_path,
        metavar="FILE.png",
        default=None,
        help="draw the chance by unit and the final-balance distribution",
    )
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    _decisions.add_arguments(parser)
    return _decisions.checked(parser, parser.parse_args(argv))


class Progress:
    """A line on standard error for solves that run long; the module calls it
    only once a solve has done some work."""

    def __init__(self, what):
        self.what = what
        self.shown = False

    def __call__(self, done):
        self.shown = True
        sys.stderr.write(f"\r{self.what}: {done:6.1%}")
        sys.stderr.flush()

    def close(self):
        if self.shown:
            sys.stderr.write("\n")
            sys.stderr.flush()
            self.shown = False


@contextlib.contextmanager
def progress_line(what):
    progress = Progress(what)
    try:
        yield progress
    finally:
        progress.close()


@contextlib.contextmanager
def refusals():
    """The module's refusals of a figure, as one line each."""
    try:
        yield
    except (TypeError, ValueError) as error:
        raise CommandError(str(error)) from None


@dataclass
class Ranking:
    rows: list  # (unit, p_goal, host_pick_chance), as rank gives them
    simulations: list  # per row: its Monte Carlo when it is past the state cap and asked for
    dropped: list  # the units the host's filter drops


def percent(p):
    return f"{100 * p:.2f}%"


def variant_words(args):
    words = [f"mode {args.mode}"]
    if args.la_partage:
        words.append("la partage")
    if args.max_half_bet is not None:
        words.append(f"half bet at most {args.max_half_bet}")
    return words


def keywords(args):
    return dict(mode=args.mode, la_partage=args.la_partage, max_half_bet=args.max_half_bet)


def solve(args):
    """The exact figures and their seconds, or (None, None) past the state cap."""
    started = time.perf_counter()
    with refusals(), progress_line("solving") as progress:
        try:
            result = exact(
                args.base_unit,
                args.balance,
                args.goal,
                args.loss,
                state_cap=args.state_cap,
                progress=progress,
                **keywords(args),
            )
        except StateCapError:
            return None, None
    return result, time.perf_counter() - started


def monte_carlo(args, unit):
    with refusals(), progress_line(f"simulating {unit}") as progress:
        return simulate(
            unit,
            args.balance,
            args.goal,
            args.loss,
            sessions=args.simulate,
            seed=args.seed,
            progress=progress,
            **keywords(args),
        )


def ranking_of(args, main_simulation):
    with refusals(), progress_line("ranking") as progress:
        rows = rank(
            args.units,
            args.balance,
            args.goal,
            args.loss,
            state_cap=args.state_cap,
            progress=progress,
            **keywords(args),
        )
    played = {args.base_unit: main_simulation} if main_simulation else {}
    simulations = []
    for unit, p_goal, _ in rows:
        if p_goal is None and args.simulate and unit not in played:
            played[unit] = monte_carlo(args, unit)
        simulations.append(played.get(unit) if p_goal is None else None)
    dropped = list((Counter(args.units) - Counter(unit for unit, _, _ in rows)).elements())
    return Ranking(rows, simulations, dropped)


def past_cap_advice(args):
    return (
        f"base unit {args.base_unit} reaches more than {args.state_cap:,} states (--state-cap), "
        f"too many to solve exactly here: add --simulate 100000 for a Monte Carlo estimate "
        f"with its interval, or give a larger --state-cap (a longer solve)"
    )


def interval(simulation):
    return f"{percent(simulation.low)} to {percent(simulation.high)}"


def print_table(args, result, seconds, simulation):
    print(
        f"Base unit {args.base_unit}, balance {args.balance}, goal +{args.goal}, "
        f"loss limit -{args.loss} ({', '.join(variant_words(args))})"
    )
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
            ("Expected result", f"{result.expected_final_balance - args.balance:+.2f}"),
            ("Expected spins", f"{result.expected_spins:.1f}"),
            ("Expected total staked", f"{result.expected_staked:.2f}"),
            ("Host's figure (95% of the time)", f"{low:.1f}% to {high:.1f}%"),
            ("States solved", f"{result.states:,} in {seconds:.3f} s"),
        ]
    else:
        rows = [("Exact figures", f"past the state cap: more than {args.state_cap:,} states")]
    if simulation is not None:
        rows.append(
            (
                "Monte Carlo chance of the goal",
                f"{percent(simulation.p_goal)} (95%: {interval(simulation)}; "
                f"{simulation.sessions:,} sessions, seed {args.seed})",
            )
        )
    width = max(len(name) for name, _ in rows)
    for name, value in rows:
        print(f"  {name:<{width}}  {value}")


def print_ranking(args, ranking):
    print()
    dropped = ", ".join(str(unit) for unit in ranking.dropped)
    why = (
        "above the goal, the start or the loss limit, or with a base stake "
        "round(3 * unit, 2) that is not positive"
    )
    if not ranking.rows:
        print(
            f"No base unit of --units passes the host's filter ({why}): {dropped}. The "
            f"host's search would return the first of its units, with 0.0."
        )
        return
    print(
        "Base units, best exact chance first (the host's search picks by 1000-session estimates):"
    )
    print(f"  {'unit':>8}  {'chance':>8}  {'host figure 95%':>17}  {'host picks it':>13}")
    for (unit, p_goal, pick), simulation in zip(ranking.rows, ranking.simulations, strict=True):
        if p_goal is None:
            line = f"  {unit!s:>8}  past the state cap: more than {args.state_cap:,} states"
            if simulation is not None:
                line += f"; Monte Carlo {percent(simulation.p_goal)} ({interval(simulation)})"
            print(line)
            continue
        low, high = host_estimate_range(p_goal)
        shown_pick = "unknown" if pick is None else percent(pick)
        print(
            f"  {unit!s:>8}  {percent(p_goal):>8}  {f'{low:.1f}% to {high:.1f}%':>17}"
            f"  {shown_pick:>13}"
        )
    if any(pick is None for _, _, pick in ranking.rows):
        print(
            "  The host's pick chances stay unknown while a unit is past the state cap: each "
            "depends on every unit's chance (a larger --state-cap solves it)."
        )
    if ranking.dropped:
        print(f"  Left out by the host's filter ({why}): {dropped}")


def simulation_json(args, simulation):
    return {
        "sessions": simulation.sessions,
        "seed": args.seed,
        "reached_goal": simulation.reached_goal,
        "p_goal": simulation.p_goal,
        "low": simulation.low,
        "high": simulation.high,
    }


def as_json(args, result, simulation, ranking):
    out = {
        "base_unit": args.base_unit,
        "initial_balance": args.balance,
        "goal": args.goal,
        "max_loss": args.loss,
        "mode": args.mode,
        "la_partage": args.la_partage,
        "max_half_bet": args.max_half_bet,
        "state_cap": args.state_cap,
        "past_state_cap": result is None,
    }
    if result is not None:
        out.update(
            {
                "p_goal": result.p_goal,
                "ceiling": result.ceiling,
                "p_loss_limit": result.p_loss_limit,
                "p_table_limit": result.p_table_limit,
                "expected_final_balance": result.expected_final_balance,
                "expected_spins": result.expected_spins,
                "expected_staked": result.expected_staked,
                "states": result.states,
                "host_estimate_range": list(result.host_estimate_range),
                "final_balance_distribution": [
                    list(pair) for pair in result.final_balance_distribution
                ],
            }
        )
    if simulation is not None:
        out["simulation"] = simulation_json(args, simulation)
    if ranking is not None:
        rows = []
        for (unit, p_goal, pick), row_simulation in zip(
            ranking.rows, ranking.simulations, strict=True
        ):
            row = {
                "unit": unit,
                "p_goal": p_goal,
                "host_pick_chance": pick,
                "past_state_cap": p_goal is None,
            }
            if row_simulation is not None:
                row["simulation"] = simulation_json(args, row_simulation)
            rows.append(row)
        out["ranking"] = rows
        out["left_out_by_filter"] = ranking.dropped
    return out


def plot(path, args, result, ranking):
    """Draws what there is to draw: the chance by unit when two or more units are
    solved, the distribution of the final balance when the setting is."""
    solved = sorted(
        (row for row in (ranking.rows if ranking else []) if row[1] is not None),
        key=lambda row: row[0],
    )
    panels = (["by unit"] if len(solved) >= 2 else []) + (["finals"] if result else [])
    if not panels:
        raise CommandError(
            "--plot: nothing to draw: the setting is past the state cap, and --units does not "
            "give two units to compare"
        )
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(
        1, len(panels), figsize=(12 if len(panels) == 2 else 7.5, 4.8), squeeze=False
    )
    axes = dict(zip(panels, axes[0], strict=True))
    figure.suptitle(
        f"Vantorix: balance {args.balance}, goal +{args.goal}, "
        f"loss limit -{args.loss} ({', '.join(variant_words(args))})"
    )
    if "by unit" in axes:
        by_unit = axes["by unit"]
        units = [float(unit) for unit, _, _ in solved]
        chances = [100 * p for _, p, _ in solved]
        bands = [host_estimate_range(p) for _, p, _ in solved]
        by_unit.fill_between(
            units,
            [b[0] for b in bands],
            [b[1] for b in bands],
            color="tab:orange",
            alpha=0.25,
            label="host's figure, central 95%",
        )
        by_unit.plot(units, chances, "o-", color="tab:blue", label="exact chance")
        if result is not None:
            by_unit.plot(
                [float(args.base_unit)],
                [100 * result.p_goal],
                "*",
                color="tab:red",
                markersize=14,
                label=f"base unit {args.base_unit}",
            )
        by_unit.set_title("Chance of the goal by base unit")
        by_unit.set_xlabel("base unit")
        by_unit.set_ylabel("chance of the goal (%)")
        by_unit.grid(alpha=0.3)
        by_unit.legend(loc="best")

    if "finals" in axes:
        finals = axes["finals"]
        distribution = result.final_balance_distribution
        balances = [b for b, _ in distribution]
        target = args.balance + args.goal
        below = [(b, p) for b, p in distribution if b < target]
        above = [(b, p) for b, p in distribution if b >= target]
        gaps = (b2 - b1 for b1, b2 in zip(balances[:-1], balances[1:], strict=True))
        step = max(0.01, min(gaps, default=1))
        for part, colour, label in (
            (below, "tab:red", "goal missed"),
            (above, "tab:green", "goal reached"),
        ):
            if part:
                finals.bar(
                    [b for b, _ in part],
                    [p for _, p in part],
                    width=step,
                    color=colour,
                    label=f"{label}: {percent(sum(p for _, p in part))}",
                )
        finals.set_yscale("log")
        finals.set_title(f"Final balance with base unit {args.base_unit}")
        finals.set_xlabel("final balance")
        finals.set_ylabel("probability (log scale)")
        finals.grid(alpha=0.3)
        finals.legend(loc="upper left")
    figure.tight_layout()
    try:
        figure.savefig(path, dpi=110)
    finally:
        plt.close(figure)


def run(args):
    if args.plot:
        try:
            import matplotlib  # noqa: F401  (before any solve: the chart is what was asked for)
        except ImportError:
            raise CommandError(
                f"--plot draws with matplotlib, which is not installed: {PLOT_INSTALL}"
            ) from None
    result, seconds = solve(args)
    simulation = monte_carlo(args, args.base_unit) if args.simulate else None
    if result is None and simulation is None:
        raise CommandError(past_cap_advice(args))
    if not args.json:
        print_table(args, result, seconds, simulation)
        sys.stdout.flush()  # before the ranking's solves
    ranking = ranking_of(args, simulation) if args.units else None
    if not args.json and ranking is not None:
        print_ranking(args, ranking)
        sys.stdout.flush()  # before the frontier's and the series' solves
    with refusals():
        decisions = _decisions.compute(args, keywords(args), Progress)
    if args.json:
        out = as_json(args, result, simulation, ranking)
        print(json.dumps({**out, **_decisions.as_json(decisions)}))
    else:
        _decisions.print_figures(args, decisions)
    if args.plot:
        try:
            plot(args.plot, args, result, ranking)
            drawn = _decisions.plot(args.plot, args, decisions, variant_words(args))
        except OSError as error:
            where = error.filename or args.plot
            raise CommandError(f"cannot write the chart to {where}: {error.strerror}") from None
        if not args.json:
            print(f"Chart: {args.plot}")
            for path in drawn:
                print(f"Chart: {path}")
    # A reader that went away is heard here, inside main's handler, not at exit.
    sys.stdout.flush()


def main(argv=None):
    """The command: every refusal ends as one line on standard error, `error: ...`,
    with a non-zero status; a closed output pipe ends it quietly."""
    try:
        run(parse(argv))
    except CommandError as error:
        print(f"error: {error}", file=sys.stderr)
        return error.status
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except BrokenPipeError:
        # What is left to print goes nowhere, so the flush at exit stays quiet
        # (the recipe of the signal module's documentation).
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_CLOSED_PIPE
    return 0


if __name__ == "__main__":
    sys.exit(main())
