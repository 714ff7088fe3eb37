"""python -m vantorix_analysis as a user runs it: the table, the ranking, JSON,
the chart file, and one line for every refusal, Ctrl-C and a closed pipe."""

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
    ranking = [line.split() for line in lines[lines.index("") + 3 :]]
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


def test_without_matplotlib_the_plot_says_what_to_install_before_any_solve(tmp_path):
    code = (
        "import sys; sys.modules['matplotlib'] = None\n"
        "from vantorix_analysis.__main__ import main\n"
        f"sys.exit(main({[*SETTING, '--plot', str(tmp_path / 'x.png')]!r}))"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 1
    assert out.stderr == (
        "error: --plot draws with matplotlib, which is not installed: "
        'pip install "vantorix[plot]"\n'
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
    ranked = lines[lines.index("") + 3 :]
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
    told = b""
    while b"solving:" not in told:
        byte = child.stderr.read(1)
        assert byte, "the solve ended without telling its progress"
        told += byte
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 130
    assert out == b""
    assert (told + err).rsplit(b"\n", 2)[-2:] == [b"interrupted", b""]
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


# What each refusal says, and its status: 2 for a command line argparse refuses.
REFUSALS = [
    (["--base-unit", "0"], "error: base_unit 0 gives a base stake", 1),
    (["--balance", "inf"], "error: argument --balance: 'inf' is not a finite number", 2),
    (["--base-unit", "1e400"], "error: argument --base-unit: '1e400' is not a finite number", 2),
    (["--base-unit", "x"], "error: argument --base-unit: invalid amount value: 'x'", 2),
    (["--balance", "-1000"], "error: initial_balance must not be negative, got -1000", 1),
    (["--goal", "-50"], "error: goal must not be negative, got -50", 1),
    (["--loss", "-5"], "error: max_loss must not be negative, got -5", 1),
    (["--max-half-bet", "-1"], "error: max_half_bet must not be negative, got -1", 1),
    (["--mode", "conservative"], "error: mode 'conservative' is not a mode the analysis knows", 1),
    (["--units", ""], "error: argument --units: no base unit given", 2),
    (["--units", " , "], "error: argument --units: no base unit given", 2),
    (["--units", "1,x"], "error: argument --units: 'x' is not a number", 2),
    (["--plot", "x.txt"], "error: argument --plot: 'x.txt': a chart is written as .png", 2),
    (["--plot", "no/such/x.png"], "error: argument --plot: 'no/such/x.png': there is no folder", 2),
    (["--state-cap", "0"], "error: argument --state-cap: '0' is not a positive whole number", 2),
    (["--simulate", "many"], "error: argument --simulate: 'many' is not a positive whole", 2),
    (
        ["--state-cap", "1000"],
        "error: base unit 1 reaches more than 1,000 states (--state-cap), too many to solve "
        "exactly here: add --simulate 100000",
        1,
    ),
]


def with_setting(changes):
    """SETTING with the flags of `changes` replaced or added."""
    args = list(SETTING)
    for flag, value in zip(changes[::2], changes[1::2], strict=True):
        if flag in args:
            args[args.index(flag) + 1] = value
        else:
            args += [flag, value]
    return args


@pytest.mark.parametrize("changes,message,status", REFUSALS)
def test_a_refusal_ends_with_one_line_and_a_status(changes, message, status):
    out = run(*with_setting(changes))
    assert out.returncode == status
    assert out.stderr.startswith(message), out.stderr
    assert out.stderr.count("\n") == 1 and "Traceback" not in out.stderr
    assert out.stdout == ""


def test_a_missing_figure_is_one_line_too():
    out = run("--base-unit", "1", "--balance", "1000", "--goal", "100")
    assert out.returncode == 2
    assert out.stderr == (
        "error: the following arguments are required: --loss (--help lists the options)\n"
    )
