"""What a setting costs the player, on the command line as a player runs it: the
block after the main table, the plans side by side, the exposure ladder, the
chance from a state, a replayed session, the bankroll a chance of ruin asks
for, the ranking's costs, JSON with the analysis's own names, and one line for
every refusal of the new flags before any work."""

import json
import math
import random
import re
import subprocess
import sys

import pytest

import vantorix_analysis as va
from support.chain_model import Variant, settle, stop

SETTING = ["--base-unit", "1", "--balance", "1000", "--goal", "100", "--loss", "900"]
FIGURES = (1, 1000, 100, 900)


def run(*args, setting=SETTING, cwd=None):
    return subprocess.run(
        [sys.executable, "-m", "vantorix_analysis", *setting, *args],
        capture_output=True,
        text=True,
        timeout=300,
        cwd=cwd,
    )


def block(lines, heading):
    """The lines under the first line that starts with `heading`, to the next blank."""
    start = next(i for i, line in enumerate(lines) if line.startswith(heading)) + 1
    end = next((i for i in range(start, len(lines)) if not lines[i]), len(lines))
    return lines[start:end]


def named(lines):
    """Rows of `name  value` as a dict."""
    return dict(re.split(r"\s{2,}", line.strip(), maxsplit=1) for line in lines)


def strict_json(text):
    def refuse(constant):
        raise ValueError(f"{constant} is not JSON")

    return json.loads(text, parse_constant=refuse)


def played(seed, start=1000, goal=100, loss=900, unit=1):
    """The balances of a session played with random spins by the rules."""
    rng = random.Random(seed)
    state, variant = (start, start, round(3 * unit, 2)), Variant()
    balances = [start]
    while stop(state, start, goal, loss, variant) is None:
        n = rng.randint(0, 36)
        spin = "zero" if n == 0 else "other" if n > 18 else "dozen" if n <= 12 else "rest"
        state = settle(state, spin, unit, variant)
        balances.append(state[0])
    return balances


@pytest.mark.parametrize(
    "setting,extra,house",
    [
        (SETTING, [], "1/37 of every stake"),
        # Stakes of 1.01: payouts rounded to the cent add to the player's result.
        (
            ["--base-unit", "0.337", "--balance", "100", "--goal", "10", "--loss", "50"],
            ["--la-partage"],
            "2/111 of every stake with la partage",
        ),
    ],
)
def test_what_a_session_costs_is_told_from_the_exact_figures(setting, extra, house):
    out = run(*extra, setting=setting)
    assert out.returncode == 0, out.stderr
    figures = [float(x) for x in setting[1::2]]
    r = va.exact(*figures, la_partage="--la-partage" in extra)
    lines = out.stdout.splitlines()
    costs = block(lines, "What a session costs the player, on average:")
    shown = named(costs[:6])
    assert shown == {
        "Expected result": f"{r.expected_result:+.2f} (the final balance less the start)",
        "Expected amount staked": f"{r.expected_staked:.2f} in all",
        "Goal missed": f"{100 * (1 - r.p_goal):.2f}% of sessions, with a result of "
        f"{r.mean_loss_when_missed:+.2f} on average",
        "Goal reached": f"{100 * r.p_goal:.2f}% of sessions, with a result of "
        f"{r.mean_gain_when_reached:+.2f} on average",
        "Worst result": f"{r.worst_result:+.2f}",
        "Expected spins": shown["Expected spins"],
    }
    assert shown["Expected spins"].startswith(f"{r.expected_spins:.1f}, about ")
    assert house in costs[6]
    # The line of Wald's identity adds up as shown, to the cent.
    total, staked, sign, rounding = re.fullmatch(
        r"    ([+-][\d.]+) = -([\d.]+)(?: / 37| x 2 / 111) ([+-]) ([\d.]+) of rounding payouts to "
        r"the cent",
        costs[7],
    ).groups()
    edge = 2 / 111 if "--la-partage" in extra else 1 / 37
    assert float(staked) == round(r.expected_staked, 2)
    assert float(total) == round(r.expected_result, 2)
    assert math.isclose(float(f"{sign}{rounding}"), r.expected_rounding, abs_tol=0.005)
    assert abs(-float(staked) * edge + float(f"{sign}{rounding}") - float(total)) <= 0.011
    # The old table keeps its chances; the money moved into the block.
    assert "Expected result" not in "\n".join(lines[: lines.index("")])


@pytest.mark.parametrize(
    "seconds,time",
    [(None, "about 14 min at 23 s a spin"), ("120", "about 1 h 14 min at 120 s a spin"),
     ("0.5", "about 18 s at 0.5 s a spin")],
)  # fmt: skip
def test_the_expected_time_is_told_in_hours_and_minutes(seconds, time):
    out = run(*([] if seconds is None else ["--seconds-per-spin", seconds]))
    assert out.returncode == 0, out.stderr
    costs = named(block(out.stdout.splitlines(), "What a session costs")[:6])
    assert costs["Expected spins"] == f"37.0, {time} (--seconds-per-spin)"


@pytest.mark.parametrize(
    "setting,words",
    [
        (
            ["--base-unit", "1", "--balance", "100", "--goal", "0", "--loss", "50"],
            "the goal is met",
        ),
        (["--base-unit", "1", "--balance", "100", "--goal", "10", "--loss", "2"], "base stake"),
    ],
)
def test_a_session_that_plays_no_spin_costs_nothing_in_one_line(setting, words):
    out = run(setting=setting)
    assert out.returncode == 0, out.stderr
    line = next(x for x in out.stdout.splitlines() if x.startswith("A session plays no spin"))
    assert words in line
    assert "What a session costs" not in out.stdout


def test_the_plans_side_by_side_with_the_yardstick_named():
    out = run("--plans")
    assert out.returncode == 0, out.stderr
    lines = block(out.stdout.splitlines(), "The strategy beside two simpler plans")
    rows = {line[2:12].strip(): line[12:] for line in lines[2:5]}
    for plan in va.plans(*FIGURES):
        cells = rows[plan.plan].split()
        assert cells[:4] == [
            f"{100 * plan.p_goal:.2f}%",
            f"{100 * plan.p_loss_limit:.2f}%",
            f"{plan.expected_result:+.2f}",
            f"{plan.expected_spins:.1f}",
        ]
        assert cells[-1] == f"{plan.expected_staked:.2f}"
    # Flat bets play for days at 23 s a spin; bold play under a minute.
    assert "58 h 21 min" in rows["flat bets"] and "47 s" in rows["bold play"]
    said = " ".join(" ".join(lines[5:]).split())
    assert (
        "Bold play is the yardstick: without a table limit or la partage, no plan on even-money "
        "chances" in said
    )
    assert "ceiling of 90.00%" in said
    # With la partage the bet has a third outcome, which bold play was not built for.
    partage = " ".join(run("--plans", "--la-partage").stdout.split())
    assert "(here a zero gives half the stake back, which it was not built for)" in partage


def test_with_a_table_limit_the_plans_say_what_it_stops():
    out = run("--plans", "--max-half-bet", "200")
    assert out.returncode == 0, out.stderr
    said = " ".join(out.stdout.split())
    assert "(here the table limit caps its stakes too, at 200)" in said
    rows = {row.plan: row for row in va.plans(*FIGURES, max_half_bet=200)}
    stopped = 1 - rows["Vantorix"].p_goal - rows["Vantorix"].p_loss_limit
    assert math.isclose(stopped, va.exact(*FIGURES, max_half_bet=200).p_table_limit, abs_tol=1e-9)
    # Bold play and flat bets end only at the goal or the loss limit here.
    assert said.endswith(f"The table limit stops the rest: Vantorix {100 * stopped:.2f}%.")


@pytest.mark.parametrize("limit", [None, "200"])
def test_the_exposure_ladder_gives_each_stake_what_it_needs_and_its_chance(limit):
    out = run("--exposure", *([] if limit is None else ["--max-half-bet", limit]))
    assert out.returncode == 0, out.stderr
    lines = block(out.stdout.splitlines(), "How large the stakes grow")
    ladder = va.exposure(*FIGURES, max_half_bet=None if limit is None else int(limit))
    needed = 0
    for line, rung in zip(lines[1:], ladder.rungs, strict=False):
        needed += rung.stake
        stake, half, need, *chance = line.split()
        assert (float(stake), float(half), float(need)) == (rung.stake, rung.half_bet, needed)
        p = rung.p_reach
        assert " ".join(chance) == (
            "100%" if p == 1 else "never" if p == 0 else "over 99.99%" if p > 0.99995
            else f"{100 * p:.2f}%"
        )  # fmt: skip
    assert [float(line.split()[0]) for line in lines[1 : len(ladder.rungs) + 1]] == [
        3, 6, 12, 24, 48, 96, 192, 384, 768,
    ]  # fmt: skip
    # 768 after eight misses needs 1533, more than the loss limit lets go: never laid.
    assert lines[len(ladder.rungs)].split()[2:] == ["1533.00", "never"]
    if limit is None:
        assert lines[-1] == "  No table limit was given (--max-half-bet): none ends a session."
    else:
        assert lines[-1] == (
            "  Chance the table limit (a half bet above 200) ends a session: "
            f"{100 * ladder.p_table_limit:.2f}%"
        )


def test_the_chance_from_a_state_beside_the_whole_session():
    out = run("--from", "950,1000,12")
    assert out.returncode == 0, out.stderr
    lines = block(out.stdout.splitlines(), "The rest of a session from balance 950, high 1000")
    there = va.chance_from(*FIGURES, balance=950, high=1000, stake=12)
    whole = va.exact(*FIGURES)
    shown = {re.split(r"\s{2,}", line.strip())[0]: line.split()[-2:] for line in lines[1:]}
    assert shown["Chance of the goal"] == [
        f"{100 * there.p_goal:.2f}%",
        f"{100 * whole.p_goal:.2f}%",
    ]
    assert shown["Expected final balance"] == [
        f"{there.expected_final_balance:.2f}",
        f"{whole.expected_final_balance:.2f}",
    ]
    # From 950 the room down to the floor of 100 is 850 of the 1000 to the goal.
    assert shown["Ceiling no strategy can pass"] == ["85.00%", "90.00%"]


@pytest.mark.parametrize("seed", [1, 3])
def test_a_replayed_session_is_told_spin_by_spin(tmp_path, seed):
    balances = played(seed)
    path = tmp_path / "played.json"
    path.write_text(json.dumps(balances))
    out = run("--replay", str(path))
    assert out.returncode == 0, out.stderr
    lines = block(out.stdout.splitlines(), "The session in")
    rows = va.replay(*FIGURES, balances)
    assert len(lines) >= len(rows) + 2
    for line, row in zip(lines[1:], rows, strict=False):
        assert line.split() == [
            str(row.spin), f"{row.balance:.2f}", f"{row.high:.2f}", f"{row.stake:.2f}",
            f"{100 * row.p_goal:.2f}%", f"{100 * row.p_loss_limit:.2f}%",
            f"{row.expected_final_balance:.2f}",
        ]  # fmt: skip
    said = " ".join(" ".join(lines[len(rows) + 1 :]).split())
    reached = balances[-1] >= 1100
    rule = "the goal" if reached else "the loss limit"
    assert said.startswith(f"It ended at {balances[-1]:.2f}, stopped by {rule}.")
    assert f"{100 * rows[0].p_goal:.2f}% at the start; along the way lowest " in said
    assert said.endswith(f"; {'100.00' if reached else '0.00'}% after the last spin.")


def test_a_replay_of_a_session_still_playing_says_it_had_not_ended(tmp_path):
    path = tmp_path / "part.json"
    path.write_text("[1000, 997, 991, 1007]")
    out = run("--replay", str(path))
    assert out.returncode == 0, out.stderr
    said = " ".join(out.stdout.split())
    assert "It had not ended: the rules play on from 1007.00 with a stake of 3.00." in said


@pytest.mark.parametrize("ruin", ["1%", "0.01"])
def test_ruin_finds_the_least_bankroll_and_plays_the_sessions_on_it(ruin):
    out = run("--sessions", "20", "--ruin", ruin, "--json")
    assert out.returncode == 0, out.stderr
    found = va.bankroll_for(*FIGURES, 20, ruin=0.01)
    series = strict_json(out.stdout)["series"]
    assert (series["bankroll"], series["money"], series["ruin"]) == (found.bankroll, "found", 0.01)
    assert series["p_ruined"] == found.p_ruined <= 0.01
    text = run("--sessions", "20", "--ruin", ruin).stdout
    heading = " ".join(text.split("20 sessions in a row", 1)[1].split(":\n", 1)[0].split())
    assert heading.startswith(
        f"on a bankroll of {found.bankroll}, the least that keeps the chance of running short "
        "before the last session within 1%,"
    )


@pytest.mark.parametrize(
    "extra,money,heading",
    [
        ([], "own", "on the player's own money, the starting balance 1000, each from"),
        (["--bankroll", "inf"], "unlimited", "with unlimited money, each from"),
        (["--bankroll", "2500"], "given", "on a bankroll of 2500, each from"),
    ],
)
def test_the_series_says_whose_money_it_plays(extra, money, heading):
    out = run("--sessions", "5", *extra)
    assert out.returncode == 0, out.stderr
    said = " ".join(out.stdout.split("5 sessions in a row ", 1)[1].split(":\n", 1)[0].split())
    assert said.startswith(heading)
    # Unlimited money never runs short: no line says it might.
    assert ("ran short" in out.stdout) == (money != "unlimited")
    series = strict_json(run("--sessions", "5", "--json", *extra).stdout)["series"]
    assert series["money"] == money
    bankroll = {"own": 1000, "unlimited": None, "given": 2500}[money]
    assert series["bankroll"] == bankroll


def test_the_ranking_tells_what_each_unit_costs():
    out = run("--units", "0.5,1,2,4,2000")
    assert out.returncode == 0, out.stderr
    lines = block(out.stdout.splitlines(), "What a session costs with each unit")
    rows = va.rank([0.5, 1, 2, 4, 2000], 1000, 100, 900, results=True)
    assert [line.split()[0] for line in lines[1:]] == [str(row.unit) for row in rows]
    for line, row in zip(lines[1:], rows, strict=True):
        r = row.result
        cells = line.split()
        assert cells[1:4] == [
            f"{r.expected_result:+.2f}",
            f"{r.expected_staked:.2f}",
            f"{r.expected_spins:.1f}",
        ]
        assert cells[-1] == f"{r.mean_loss_when_missed:+.2f}"


def test_every_line_of_a_run_with_every_table_fits_a_terminal(tmp_path):
    (tmp_path / "played.json").write_text(json.dumps(played(1)))
    out = run(
        "--plans", "--exposure", "--from", "950,1000,12", "--replay", "played.json", "--units",
        "0.5,1,2,4", "--goals", "50:250:50", "--sessions", "10", "--max-half-bet", "200",
        cwd=tmp_path,
    )  # fmt: skip
    assert out.returncode == 0, out.stderr
    assert max(len(line) for line in out.stdout.splitlines()) <= 100


def test_json_holds_every_new_figure_under_the_analysiss_names(tmp_path):
    balances = played(2)
    path = tmp_path / "played.json"
    path.write_text(json.dumps(balances))
    out = run(
        "--json", "--plans", "--exposure", "--from", "950,1000,12", "--replay", str(path),
        "--units", "1,2", "--seconds-per-spin", "30",
    )  # fmt: skip
    assert out.returncode == 0, out.stderr
    figures = strict_json(out.stdout)
    r = va.exact(*FIGURES)
    for name in va.ExactResult.__match_args__:
        if name not in ("final_balance_distribution", "host_estimate_range"):
            assert figures[name] == getattr(r, name), name
    assert figures["seconds_per_spin"] == 30.0
    assert figures["expected_seconds"] == r.expected_spins * 30
    assert figures["house_edge"] == 1 / 37
    assert [
        {k: v for k, v in row.items() if k != "expected_seconds"} for row in figures["plans"]
    ] == [dict(zip(va.PlanRow.__match_args__, row)) for row in va.plans(*FIGURES)]
    ladder = va.exposure(*FIGURES)
    assert figures["exposure"]["p_table_limit"] == ladder.p_table_limit
    assert [(x["stake"], x["half_bet"], x["p_reach"]) for x in figures["exposure"]["rungs"]] == [
        tuple(rung) for rung in ladder.rungs
    ]
    assert figures["exposure"]["rungs"][-1]["balance_needed"] == 1533.0
    there = va.chance_from(*FIGURES, balance=950, high=1000, stake=12)
    assert (figures["chance_from"]["balance"], figures["chance_from"]["stake"]) == (950, 12)
    assert figures["chance_from"]["p_goal"] == there.p_goal
    assert figures["chance_from"]["expected_final_balance"] == there.expected_final_balance
    assert figures["replay"]["file"] == str(path)
    assert figures["replay"]["rows"] == [
        dict(zip(va.ReplayRow.__match_args__, row)) for row in va.replay(*FIGURES, balances)
    ]
    assert figures["replay"]["ended_by"] == (
        "the goal" if balances[-1] >= 1100 else "the loss limit"
    )
    for row, unit in zip(
        figures["ranking"], va.rank([1, 2], 1000, 100, 900, results=True), strict=True
    ):
        assert row["unit"] == unit.unit
        assert row["result"]["expected_result"] == unit.result.expected_result
        assert row["result"]["mean_loss_when_missed"] == unit.result.mean_loss_when_missed


def test_the_settings_extras_past_the_state_cap_end_in_one_line():
    out = run("--plans", "--exposure", "--state-cap", "1000", "--simulate", "500")
    assert out.returncode == 1
    assert out.stderr.splitlines()[-1] == (
        "error: --plans and --exposure need the exact solve of the setting, and base unit 1 "
        "reaches more than 1,000 states (--state-cap): give a larger --state-cap (a longer solve)"
    )


# A setting whose solve reports its progress: a refusal that let a solve run
# first would leave its lines on standard error.
REPORTING = ["--base-unit", "1", "--balance", "1000", "--goal", "1000", "--loss", "900"]


@pytest.fixture
def files(tmp_path):
    """Files that no replay can read, or whose balances the rules cannot play."""
    made = {
        "object.json": '{"balances": [1000]}',
        "number.json": "1000",
        "broken.json": "[1000, 997",
        "misfit.json": "[1000, 998]",
        "word.json": '[1000, "997"]',
        "empty.json": "[]",
        "late.json": "[999, 996]",
        "after.json": json.dumps([*played(1, 1000, 1000, 900), 900]),
    }
    for name, text in made.items():
        (tmp_path / name).write_text(text)
    (tmp_path / "latin1.json").write_bytes(b"[1000, \xe9]")
    with open(tmp_path / "huge.json", "wb") as f:
        f.truncate(9 << 20)  # sparse: its size is what is refused, before a read
    (tmp_path / "folder.json").mkdir()
    return tmp_path


# (the flags added, the one line; "{files}" is the folder of the files above)
REFUSED_AT_ONCE = [
    (["--replay", "{files}/none.json"], "argument --replay: cannot read '{files}/none.json': No "
     "such file or directory"),
    (["--replay", "{files}/folder.json"], "argument --replay: '{files}/folder.json' is a folder"),
    (["--replay", "{files}/huge.json"], "argument --replay: '{files}/huge.json' holds 9,437,184 "
     "bytes, more than the 8,388,608 a replay reads"),
    (["--replay", "{files}/latin1.json"], "argument --replay: '{files}/latin1.json' is not a text"),
    (["--replay", "{files}/broken.json"], "argument --replay: '{files}/broken.json' is not JSON: "),
    (["--replay", "{files}/object.json"], "argument --replay: '{files}/object.json' holds an "
     "object, not a list of balances"),
    (["--replay", "{files}/number.json"], "argument --replay: '{files}/number.json' holds a "
     "single value, not a list"),
    (["--replay", "{files}/misfit.json"], "--replay {files}/misfit.json: item 2 (the balance "
     "after spin 1) 998.0 does not follow 1000.0 with a stake of 3.0"),
    (["--replay", "{files}/word.json"], "--replay {files}/word.json: item 2 (the balance after "
     "spin 1) must be an int or a float, not str"),
    (["--replay", "{files}/empty.json"], "--replay {files}/empty.json: the list must hold at "
     "least the starting balance"),
    (["--replay", "{files}/late.json"], "--replay {files}/late.json: item 1 (the starting "
     "balance) 999.0 is not the starting balance 1000.0"),
    (["--replay", "{files}/after.json"], "--replay {files}/after.json: item "),
    (["--from", "950,1000"], "argument --from: '950,1000' gives 2 amounts: give the balance, "
     "the highest balance so far and the next stake"),
    (["--from", "950,1000,x"], "argument --from: 'x' is not a number"),
    (["--from", "950,1000,0"], "--from 950,1000,0: stake must be at least a cent, got 0"),
    (["--from", "950,1000,0.004"], "--from 950,1000,0.004: stake must be at least a cent, got 0.004"),
    (["--from", "1001,1000,3"], "--from 1001,1000,3: balance 1001 is above the high 1000"),
    (["--from", "990,995,3"], "--from 990,995,3: high 995 is below the start 1000"),
    (["--from=-5,1000,3"], "--from -5,1000,3: balance must not be negative, got -5"),
    (["--ruin", "1%"], "--ruin needs --sessions"),
    (["--sessions", "5", "--ruin", "1"], "argument --ruin: '1' is not a chance between 0 and 1: "
     "write it 0.01 or 1%"),
    (["--sessions", "5", "--ruin", "0%"], "argument --ruin: '0%' is not a chance"),
    (["--sessions", "5", "--ruin", "150%"], "argument --ruin: '150%' is not a chance"),
    (["--sessions", "5", "--ruin", "x"], "argument --ruin: 'x' is not a chance"),
    (["--sessions", "5", "--ruin", "1%", "--bankroll", "5000"], "--ruin finds the bankroll "
     "itself: give --ruin or --bankroll, not both"),
    (["--seconds-per-spin", "0"], "argument --seconds-per-spin: '0' is not a positive number"),
    (["--seconds-per-spin", "-23"], "argument --seconds-per-spin: '-23' is not a positive"),
    (["--seconds-per-spin", "inf"], "argument --seconds-per-spin: 'inf' is not a positive"),
    (["--seconds-per-spin", "nan"], "argument --seconds-per-spin: 'nan' is not a positive"),
    (["--sessions", "5", "--balance", "500"], "--sessions plays on the player's own money, the "
     "starting balance 500 (--balance), and it is below the loss limit 900 (--loss)"),
]  # fmt: skip


@pytest.mark.parametrize("added,message", REFUSED_AT_ONCE)
def test_the_new_flags_refuse_before_any_solve_in_the_flags_words(files, added, message):
    args = [arg.format(files=files) for arg in added]
    setting = list(REPORTING)
    if "--balance" in args:  # a figure of the setting replaced
        at = args.index("--balance")
        setting[setting.index("--balance") + 1] = args[at + 1]
        args = args[:at] + args[at + 2 :]
    out = run(*args, setting=setting)
    assert out.returncode == 2, out.stderr
    assert out.stdout == ""
    # One line, and nothing of a solve's progress before it.
    assert out.stderr.count("\n") == 1, out.stderr
    # The flag typed comes first in every message.
    assert out.stderr.startswith(f"error: {message.format(files=files)}"), out.stderr


def test_the_new_charts_are_written_beside_the_plot_and_named_in_json(tmp_path):
    (tmp_path / "played.json").write_text(json.dumps(played(1)))
    path = tmp_path / "chart.png"
    out = run(
        "--plans", "--exposure", "--replay", str(tmp_path / "played.json"), "--json", "--plot",
        str(path),
    )  # fmt: skip
    assert out.returncode == 0, out.stderr
    charts = strict_json(out.stdout)["charts"]
    assert charts == [str(tmp_path / f"chart{what}.png") for what in
                      ("", "_plans", "_exposure", "_replay")]  # fmt: skip
    assert all((tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" for name in charts)
