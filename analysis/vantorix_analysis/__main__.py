"""python -m vantorix_analysis: the exact figures of a setting, the ranking of
base units with the host's pick chances, and a chart of both."""

import argparse
import json
import sys
import time

from vantorix_analysis import _decisions, exact, host_estimate_range, rank


def amount(text):
    """An int where the text is one (the host passes ints and floats alike)."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def unit_list(text):
    return [amount(part) for part in text.split(",") if part.strip()]


def parse(argv):
    parser = argparse.ArgumentParser(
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
        "--plot",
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


def percent(p):
    return f"{100 * p:.2f}%"


def variant_words(args):
    words = [f"mode {args.mode}"]
    if args.la_partage:
        words.append("la partage")
    if args.max_half_bet is not None:
        words.append(f"half bet at most {args.max_half_bet}")
    return words


def print_table(args, result, seconds, ranking):
    print(
        f"Base unit {args.base_unit}, balance {args.balance}, goal +{args.goal}, "
        f"loss limit -{args.loss} ({', '.join(variant_words(args))})"
    )
    low, high = result.host_estimate_range
    rows = [
        (
            "Chance of the goal",
            f"{percent(result.p_goal)}, the ceiling no strategy can pass {percent(result.ceiling)}",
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
    width = max(len(name) for name, _ in rows)
    for name, value in rows:
        print(f"  {name:<{width}}  {value}")
    if ranking is not None:
        print()
        print(
            "Base units, best exact chance first (the host's search picks by 1000-session "
            "estimates):"
        )
        print(f"  {'unit':>8}  {'chance':>8}  {'host figure 95%':>17}  {'host picks it':>13}")
        for unit, p_goal, pick in ranking:
            low, high = host_estimate_range(p_goal)
            print(
                f"  {unit!s:>8}  {percent(p_goal):>8}  {f'{low:.1f}% to {high:.1f}%':>17}"
                f"  {percent(pick):>13}"
            )


def as_json(args, result, ranking):
    out = {
        "base_unit": args.base_unit,
        "initial_balance": args.balance,
        "goal": args.goal,
        "max_loss": args.loss,
        "mode": args.mode,
        "la_partage": args.la_partage,
        "max_half_bet": args.max_half_bet,
        "p_goal": result.p_goal,
        "ceiling": result.ceiling,
        "p_loss_limit": result.p_loss_limit,
        "p_table_limit": result.p_table_limit,
        "expected_final_balance": result.expected_final_balance,
        "expected_spins": result.expected_spins,
        "expected_staked": result.expected_staked,
        "states": result.states,
        "host_estimate_range": list(result.host_estimate_range),
        "final_balance_distribution": [list(pair) for pair in result.final_balance_distribution],
    }
    if ranking is not None:
        out["ranking"] = [
            {"unit": unit, "p_goal": p, "host_pick_chance": pick} for unit, p, pick in ranking
        ]
    return out


def plot(path, args, result, ranking):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (by_unit, finals) = plt.subplots(1, 2, figsize=(12, 4.8))
    figure.suptitle(
        f"Vantorix: balance {args.balance}, goal +{args.goal}, "
        f"loss limit -{args.loss} ({', '.join(variant_words(args))})"
    )
    rows = sorted(ranking or [(args.base_unit, result.p_goal, None)], key=lambda r: r[0])
    units = [float(unit) for unit, _, _ in rows]
    chances = [100 * p for _, p, _ in rows]
    bands = [host_estimate_range(p) for _, p, _ in rows]
    by_unit.fill_between(
        units,
        [b[0] for b in bands],
        [b[1] for b in bands],
        color="tab:orange",
        alpha=0.25,
        label="host's figure, central 95%",
    )
    by_unit.plot(units, chances, "o-", color="tab:blue", label="exact chance")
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
    figure.savefig(path, dpi=110)
    plt.close(figure)


def main(argv=None):
    args = parse(argv)
    variant = dict(mode=args.mode, la_partage=args.la_partage, max_half_bet=args.max_half_bet)
    try:
        progress = Progress("solving")
        started = time.perf_counter()
        try:
            result = exact(
                args.base_unit, args.balance, args.goal, args.loss, progress=progress, **variant
            )
        finally:
            progress.close()
        seconds = time.perf_counter() - started
        ranking = None
        if args.units:
            progress = Progress("ranking")
            try:
                ranking = rank(
                    args.units, args.balance, args.goal, args.loss, progress=progress, **variant
                )
            finally:
                progress.close()
        decisions = _decisions.compute(args, variant, Progress)
    except (TypeError, ValueError) as error:
        sys.exit(f"error: {error}")
    if args.json:
        print(json.dumps({**as_json(args, result, ranking), **_decisions.as_json(decisions)}))
    else:
        print_table(args, result, seconds, ranking)
        _decisions.print_figures(args, decisions)
    if args.plot:
        plot(args.plot, args, result, ranking)
        drawn = _decisions.plot(args.plot, args, decisions, variant_words(args))
        if not args.json:
            print(f"Chart: {args.plot}")
            for path in drawn:
                print(f"Chart: {path}")


if __name__ == "__main__":
    main()
