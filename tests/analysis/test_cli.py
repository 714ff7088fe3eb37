"""python -m vantorix_analysis as a user runs it: the table, the ranking, JSON,
the chart file, and one line for every refusal, Ctrl-C and a closed pipe."""

import importlib.metadata
import json
import signal
import struct
import subprocess
import sys

import pytest

import vantorix_analysis as va

SETTING = ["--base-unit", "1", "--balance", "1000", "--goal", "100", "--loss", "900"]


def run(*args):
    return subprocess.run(
        [sys.executable, "-m", "vantorix_analysis", *args],
        capture_output=True,
        text=True,
        timeout=120,
    )


def block(lines, heading):
    """The lines under the first line that starts with `heading`, to the next blank."""
    start = next(i for i, line in enumerate(lines) if line.startswith(heading)) + 1
    end = next((i for i in range(start, len(lines)) if not lines[i]), len(lines))
    return lines[start:end]


RANKING = "Base units, best exact chance first"


def test_the_table_shows_the_chances_and_the_hosts_range():
    out = run(*SETTING, "--units", "0.5,1,2,4")
    assert out.returncode == 0, out.stderr
    exact = va.exact(1, 1000, 100, 900)
    lines = out.stdout.splitlines()
    assert lines[0] == "Base unit 1, balance 1000, goal +100, loss limit -900 (mode Conservative)"
    assert (
        "  Chance of the goal               82.10%, the ceiling no strategy can pass 90.00%"
        in lines
    )
    low, high = exact.host_estimate_range
    assert f"  Host's figure (95% of the time)  {low:.1f}% to {high:.1f}%" in lines
    ranking = [line.split() for line in block(lines, RANKING)[1:]]
    expected = va.rank([0.5, 1, 2, 4], 1000, 100, 900)
    assert [row[0] for row in ranking] == [str(unit) for unit, _, _ in expected]


@pytest.mark.parametrize(
    "extra,keywords",
    [
        ([], {}),
        (
            ["--mode", "Aggressive", "--la-partage", "--max-half-bet", "50"],
            dict(mode="Aggressive", la_partage=True, max_half_bet=50),
        ),
    ],
)
def test_json_carries_the_figures_of_the_variant(extra, keywords):
    out = run(*SETTING, "--json", *extra)
    assert out.returncode == 0, out.stderr
    figures = json.loads(out.stdout)
    exact = va.exact(1, 1000, 100, 900, **keywords)
    assert figures["p_goal"] == exact.p_goal
    assert figures["ceiling"] == exact.ceiling
    assert figures["p_table_limit"] == exact.p_table_limit
    assert figures["states"] == exact.states
    assert figures["host_estimate_range"] == list(exact.host_estimate_range)


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


@pytest.mark.parametrize(
    "name,written,units,panels",
    [
        ("chart.png", "chart.png", ["--units", "1,2"], 2),
        ("charts", "charts.png", ["--units", "1,2"], 2),  # no suffix: a .png, named as written
        ("alone.png", "alone.png", [], 1),  # no units to compare: the distribution alone
        ("one.png", "one.png", ["--units", "1,2000"], 1),  # one unit passes the filter
    ],
)
def test_the_chart_is_written_where_it_says(tmp_path, name, written, units, panels):
    out = run(*SETTING, *units, "--plot", str(tmp_path / name))
    assert out.returncode == 0, out.stderr
    path = tmp_path / written
    assert out.stdout.splitlines()[-1] == f"Chart: {path}"
    width, _ = png_size(path)
    assert width == {1: 825, 2: 1320}[panels]  # inches of the figure times 110 dpi


def test_with_json_the_charts_are_named_in_the_object_and_nowhere_else(tmp_path):
    path = tmp_path / "chart.png"
    out = run(*SETTING, "--json", "--goals", "50,100", "--sessions", "5", "--plot", str(path))
    assert out.returncode == 0, out.stderr
    charts = json.loads(out.stdout)["charts"]
    assert charts == [
        str(path),
        str(tmp_path / "chart_frontier.png"),
        str(tmp_path / "chart_series.png"),
    ]
    assert all(png_size(tmp_path / name) for name in charts)
    assert "Chart:" not in out.stdout + out.stderr
    # Without --plot there is no list of charts at all.
    assert "charts" not in json.loads(run(*SETTING, "--json").stdout)


def test_version_is_the_installed_packages():
    version = importlib.metadata.version("vantorix")
    assert va.__version__ == version
    out = run("--version")
    assert out.returncode == 0
    assert out.stdout == f"vantorix_analysis {version}\n"


def test_without_matplotlib_the_plot_says_what_to_install_before_any_solve(tmp_path):
    # A wheel installed from a file has no index to find "vantorix[plot]" on: the
    # hint names matplotlib as the plot extra requires it.
    (wanted,) = [
        r.partition(";")[0].strip()
        for r in importlib.metadata.requires("vantorix")
        if 'extra == "plot"' in r
    ]
    assert wanted.startswith("matplotlib")
    code = (
        "import sys; sys.modules['matplotlib'] = None\n"
        "from vantorix_analysis.__main__ import main\n"
        f"sys.exit(main({[*SETTING, '--plot', str(tmp_path / 'x.png')]!r}))"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 1
    assert out.stderr == (
        f'error: --plot draws with matplotlib, which is not installed: pip install "{wanted}"\n'
    )
    assert out.stdout == ""


def test_a_unit_past_the_cap_is_marked_after_the_main_table():
    # At a cap of 100,000 states, 0.5 (205,652 states) is past it; 1 and 2 are not.
    out = run(*SETTING, "--units", "0.5,1,2,3000", "--state-cap", "100000", "--simulate", "2000")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    main = va.exact(1, 1000, 100, 900)
    assert lines[1] == (
        f"  Chance of the goal               {100 * main.p_goal:.2f}%, the ceiling no strategy "
        f"can pass {100 * main.ceiling:.2f}%"
    )
    ranked = block(lines, RANKING)[1:]
    assert [line.split()[0] for line in ranked[:3]] == ["2", "1", "0.5"]
    assert ranked[0].split()[-1] == ranked[1].split()[-1] == "unknown"
    mc = va.simulate(0.5, 1000, 100, 900, sessions=2000, seed=1)
    assert ranked[2] == (
        f"       0.5  past the state cap: more than 100,000 states; Monte Carlo "
        f"{100 * mc.p_goal:.2f}% ({100 * mc.low:.2f}% to {100 * mc.high:.2f}%)"
    )
    assert ranked[-1].startswith("  Left out by the host's filter (above the goal,")
    assert ranked[-1].endswith(": 3000")


def test_a_ranking_that_no_unit_passes_says_so():
    out = run(*SETTING, "--units", "0,2000")
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines()[-1].startswith(
        "No base unit of --units passes the host's filter (above the goal, the start or the "
        "loss limit, or with a base stake round(3 * unit, 2) that is not positive): 0, 2000."
    )


@pytest.mark.parametrize(
    "extra,keys",
    [
        ([], {"p_goal", "final_balance_distribution", "past_state_cap"}),
        (["--units", "1,2000"], {"p_goal", "ranking", "left_out_by_filter"}),
        (["--state-cap", "1000", "--simulate", "500"], {"past_state_cap", "simulation"}),
    ],
)
def test_json_keys_follow_what_was_asked(extra, keys):
    out = run(*SETTING, "--json", *extra)
    assert out.returncode == 0, out.stderr
    figures = json.loads(out.stdout)
    assert keys <= figures.keys()
    assert ("ranking" in figures) == ("--units" in extra)
    assert ("simulation" in figures) == ("--simulate" in extra)
    assert ("p_goal" in figures) != figures["past_state_cap"]
    if "simulation" in figures:
        mc = va.simulate(1, 1000, 100, 900, sessions=500, seed=1)
        assert figures["simulation"] == {
            "sessions": 500,
            "seed": 1,
            "reached_goal": mc.reached_goal,
            "p_goal": mc.p_goal,
            "low": mc.low,
            "high": mc.high,
        }
    if "ranking" in figures:
        assert figures["left_out_by_filter"] == [2000]
        assert [row["unit"] for row in figures["ranking"]] == [1]


def test_ctrl_c_ends_a_solve_with_one_line_and_status_130():
    # A solve of 24 million states; the signal goes once it has told its progress.
    # A shell may start a background job with SIGINT ignored, which the child
    # would inherit: the interpreter's own handler is put back first.
    code = (
        "import runpy, signal, sys; signal.signal(signal.SIGINT, signal.default_int_handler); "
        "sys.argv[0] = 'vantorix_analysis'; "
        "runpy.run_module('vantorix_analysis', run_name='__main__', alter_sys=True)"
    )
    setting = ["--base-unit", "0.1", "--balance", "5000", "--goal", "100", "--loss", "4500"]
    child = subprocess.Popen(
        [sys.executable, "-c", code, *setting], stdout=subprocess.PIPE, stderr=subprocess.PIPE
    )
    told = child.stderr.readline()
    assert told.startswith(b"solving: "), "the solve ended without telling its progress"
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 130
    assert out == b""
    assert err.endswith(b"\ninterrupted\n") or err == b"interrupted\n"
    assert b"Traceback" not in err


def test_a_closed_pipe_ends_the_command_quietly():
    child = subprocess.Popen(
        [sys.executable, "-m", "vantorix_analysis", *SETTING, "--json"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    child.stdout.close()  # the reader is gone before anything is written
    err = child.stderr.read()
    assert child.wait(timeout=120) == 141
    assert err == b""


def with_setting(changes, setting=SETTING):
    """`setting` with the flags of `changes` replaced or added."""
    args = list(setting)
    for flag, value in zip(changes[::2], changes[1::2], strict=True):
        if flag in args:
            args[args.index(flag) + 1] = value
        else:
            args += [flag, value]
    return args


# A setting whose solve reports its progress (757,695 states): a refusal that let
# a solve run first would leave its lines on standard error.
REPORTING = ["--base-unit", "1", "--balance", "1000", "--goal", "1000", "--loss", "900"]

# Every refusal of what was typed, before any solve, in the flag typed: (the
# flags changed or added, the start of the one line).
REFUSED_AT_ONCE = [
    (["--base-unit", "0"], "error: --base-unit 0 gives a base stake round(3 * base_unit, 2) of 0"),
    (["--base-unit", "-1"], "error: --base-unit -1 gives a base stake"),
    (["--balance", "inf"], "error: argument --balance: 'inf' is not a finite number"),
    (["--base-unit", "1e400"], "error: argument --base-unit: '1e400' is not a finite number"),
    (["--goal", "nan"], "error: argument --goal: 'nan' is not a finite number"),
    (["--max-half-bet", "inf"], "error: argument --max-half-bet: 'inf' is not a finite number"),
    (["--base-unit", "x"], "error: argument --base-unit: invalid amount value: 'x'"),
    (["--balance", "-1000"], "error: --balance must not be negative, got -1000"),
    (["--balance", "1e12"], "error: --balance 1000000000000.0 is outside the range of the exact"),
    (["--goal", "-50"], "error: --goal must not be negative, got -50"),
    (["--loss", "-900"], "error: --loss must not be negative, got -900"),
    (["--max-half-bet", "-1"], "error: --max-half-bet must not be negative, got -1"),
    (["--mode", "conservative"], "error: argument --mode: invalid choice: 'conservative'"),
    (["--mode", "Conservativ"], "error: argument --mode: invalid choice: 'Conservativ'"),
    (["--mode", "Agressive"], "error: argument --mode: invalid choice: 'Agressive'"),
    (["--units", ""], "error: argument --units: no base unit given"),
    (["--units", " , "], "error: argument --units: no base unit given"),
    (["--units", "1,,2"], "error: argument --units: '1,,2' has an empty item"),
    (["--units", "1,2,"], "error: argument --units: '1,2,' has an empty item"),
    (["--units", "2,1,1"], "error: argument --units: '2,1,1' names 1 twice"),
    (["--units", "1,x"], "error: argument --units: 'x' is not a number"),
    (["--units", "1,nan"], "error: argument --units: 'nan' is not a finite number"),
    (["--units", "1,1e20"], "error: --units item 2 (1e+20) is outside the range of the exact"),
    (["--plot", "x.txt"], "error: argument --plot: 'x.txt': a chart is written as .png"),
    (["--plot", "no/such/x.png"], "error: argument --plot: 'no/such/x.png': there is no folder"),
    (["--state-cap", "0"], "error: argument --state-cap: '0' is not a positive whole number"),
    (["--simulate", "many"], "error: argument --simulate: 'many' is not a positive whole"),
    (["--sim", "100"], "error: unrecognized arguments: --sim 100"),  # no abbreviations
    (["--goals", ","], "error: argument --goals: no amount given"),
    (["--losses", ""], "error: argument --losses: no amount given"),
    (["--goals", "50,,100"], "error: argument --goals: '50,,100' has an empty item"),
    (["--goals", "inf"], "error: argument --goals: 'inf' is not a finite number"),
    (
        ["--goals", "100,50"],
        "error: --goals must be in ascending order, each above the last: --goals item 2 (50) "
        "follows 100",
    ),
    (["--goals", "50,50"], "error: --goals must be in ascending order"),
    (
        ["--goals", "500:25:25"],
        "error: argument --goals: the range '500:25:25' runs backwards, from 500 down to 25: "
        "write it 25:500:25",
    ),
    (["--losses", "100,-5"], "error: --losses item 2 must not be negative, got -5"),
    (["--goals", "5:x:2"], "error: argument --goals: invalid grid '5:x:2'"),
    (["--goals", "5:1e400:2"], "error: argument --goals: invalid grid '5:1e400:2': '1e400' is not"),
    (["--losses", "100:900:-100"], "error: argument --losses: invalid grid"),
    (["--goals", "1:1e30:1"], "error: argument --goals: the range '1:1e30:1' holds 1,000,000,"),
    (
        ["--goals", "0:1000000000:0.01"],
        "error: argument --goals: the range '0:1000000000:0.01' holds 100,000,000,001 amounts, "
        "more than the 250,000 a frontier computes at once",
    ),
    (["--losses", "1e-30:1:1e-30"], "error: argument --losses: the range '1e-30:1:1e-30' holds"),
    (
        ["--goals", "1:600:1", "--losses", "1:600:1"],
        "error: --goals and --losses: the frontier of 600 goals by 600 loss limits has 360000 "
        "cells",
    ),
    (["--sessions", "0"], "error: --sessions must be a positive int, got 0"),
    (["--sessions", "-1"], "error: --sessions must be a positive int, got -1"),
    (["--sessions", "two"], "error: argument --sessions: invalid count 'two'"),
    (["--sessions", "5", "--bankroll", "nan"], "error: argument --bankroll: 'nan' is not a finite"),
    (["--sessions", "5", "--bankroll", "-5"], "error: --bankroll -5 is below the loss limit 900"),
    (["--sessions", "5", "--bankroll", "100"], "error: --bankroll 100 is below the loss limit 900"),
    (["--bankroll", "5000"], "error: --bankroll needs --sessions"),
    (
        ["--sessions", "20", "--base-unit", "0.1"],
        "error: --sessions plays only figures in multiples of 0.25 (base units 0.25, 0.5, 0.75, "
        "1, ...): --base-unit 0.1 is not\n",
    ),
    (["--sessions", "20", "--balance", "1000.1"], "error: --sessions plays only figures in"),
    (["--sessions", "20", "--loss", "900.3"], "...): --loss 900.3 is not\n"),
]


@pytest.mark.parametrize("changes,message", REFUSED_AT_ONCE)
def test_bad_input_is_refused_before_any_solve_in_the_flag_typed(changes, message):
    out = run(*with_setting(changes, REPORTING))
    assert out.returncode == 2
    assert out.stdout == ""
    # One line, and nothing of a solve's progress before it.
    assert out.stderr.count("\n") == 1 and out.stderr.startswith("error: "), out.stderr
    if message.startswith("..."):
        assert message.removeprefix("...") in out.stderr
    else:
        assert out.stderr.startswith(message), out.stderr
    assert any(flag in out.stderr for flag in changes[::2]), "the flag typed is named"


# Refusals once the work has begun: status 1.
REFUSED_AFTER_A_SOLVE = [
    (
        ["--state-cap", "1000"],
        "error: base unit 1 reaches more than 1,000 states (--state-cap), too many to solve "
        "exactly here: add --simulate 100000",
    ),
]


@pytest.mark.parametrize("changes,message", REFUSED_AFTER_A_SOLVE)
def test_a_setting_past_the_cap_ends_with_one_line_and_status_1(changes, message):
    out = run(*with_setting(changes))
    assert out.returncode == 1
    assert out.stderr.startswith(message), out.stderr
    assert out.stderr.count("\n") == 1 and "Traceback" not in out.stderr
    assert out.stdout == ""


def test_a_missing_figure_is_one_line_too():
    out = run("--base-unit", "1", "--balance", "1000", "--goal", "100")
    assert out.returncode == 2
    assert out.stderr == (
        "error: the following arguments are required: --loss (--help lists the options)\n"
    )
