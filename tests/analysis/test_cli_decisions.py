"""python -m vantorix_analysis with --goals/--losses and --sessions/--bankroll as a
player runs it: the frontier's table, the series' figures, JSON, the charts, and
one clear line for bad input."""

import json
import math
import re
import subprocess
import sys

import pytest

import vantorix_analysis as va

SETTING = ["--base-unit", "1", "--balance", "1000", "--goal", "100", "--loss", "900"]


def run(*args):
    return subprocess.run(
        [sys.executable, "-m", "vantorix_analysis", *SETTING, *args],
        capture_output=True,
        text=True,
        timeout=300,
    )


def test_the_frontier_table_has_a_row_per_loss_limit_and_a_cell_per_goal():
    out = run("--goals", "50:100:50", "--losses", "500,900")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    head = lines.index("  loss limit \\ goal            +50           +100")
    rows = {(r.goal, r.max_loss): r for r in va.frontier(1, 1000, [50, 100], [500, 900])}
    for line, loss in zip(lines[head + 1 : head + 3], (500, 900)):
        expected = [f"-{loss}"]
        for goal in (50, 100):
            row = rows[goal, loss]
            mark = "*" if (goal, loss) == (100, 900) else ""
            expected += [f"{100 * row.p_goal:.1f}%", f"{row.expected_result:+.1f}{mark}"]
        assert line.split() == expected


def test_the_series_figures_with_a_bankroll():
    out = run("--sessions", "20", "--bankroll", "2000")
    assert out.returncode == 0, out.stderr
    s = va.series(1, 1000, 100, 900, 20, bankroll=2000)
    heading, figures = out.stdout.split("20 sessions in a row", 1)[1].split(":\n", 1)
    assert " ".join(heading.split()) == (
        "on a bankroll of 2000, each from the balance the last one left, played while the "
        f"money covers the loss limit 900 (every chance within {s.error_bound:.0e})"
    )
    shown = dict(re.split(r"\s{2,}", line.strip()) for line in figures.splitlines())
    assert list(shown.items()) == [
        ("Chance of being ahead", f"{100 * s.p_ahead:.2f}%"),
        ("Chance of being behind", f"{100 * s.p_behind:.2f}%"),
        ("Chance of ending even", f"{100 * s.p_even:.2f}%"),
        ("Expected total", f"{s.expected_total:+.2f}"),
        ("Total 5% / 50% / 95% of the time", f"{s.q05:+.2f} / {s.q50:+.2f} / {s.q95:+.2f}"),
        ("Chance of losing more than 900 in all", f"{100 * s.p_beyond_loss_limit:.2f}%"),
        ("Chance the money ran short before the last", f"{100 * s.p_ruined:.2f}%"),
        ("Sessions played on average", f"{s.expected_sessions:.2f} of 20"),
    ]


def test_json_holds_the_frontier_and_the_series():
    out = run("--json", "--goals", "50,100", "--sessions", "20", "--bankroll", "2000")
    assert out.returncode == 0, out.stderr
    figures = json.loads(out.stdout)
    rows = va.frontier(1, 1000, [50, 100], [900])
    assert figures["frontier"]["goals"] == [50, 100]
    assert figures["frontier"]["losses"] == [900]
    assert figures["frontier"]["rows"] == [
        dict(zip(va.FrontierRow.__match_args__, row)) for row in rows
    ]
    s = va.series(1, 1000, 100, 900, 20, bankroll=2000)
    series = figures["series"]
    for name in ("p_ahead", "p_ruined", "expected_sessions", "expected_total", "q95"):
        assert series[name] == getattr(s, name), name
    assert series["bankroll"] == 2000 and type(series["bankroll"]) is int  # as typed
    assert series["ruin_by_session"] == list(s.ruin_by_session)
    spread = series["distribution"]
    chances = spread["probabilities"]
    assert math.isclose(math.fsum(chances) + spread["left_out"], 1, abs_tol=1e-12)
    first = list(s.totals).index(spread["first_total"])
    assert chances == list(s.probabilities[first : first + len(chances)])
    assert spread["step"] == 1.0


def test_the_charts_of_the_frontier_and_the_series_are_written(tmp_path):
    path = tmp_path / "chart.png"
    out = run(
        "--goals", "50:150:50", "--losses", "300:900:300", "--sessions", "10",
        "--bankroll", "3000", "--plot", str(path),
    )  # fmt: skip
    assert out.returncode == 0, out.stderr
    drawn = [path, tmp_path / "chart_frontier.png", tmp_path / "chart_series.png"]
    for chart in drawn:
        assert chart.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
        assert f"Chart: {chart}" in out.stdout
    # A frontier of one row is drawn along it.
    out = run("--goals", "50,100", "--plot", str(tmp_path / "row.png"))
    assert out.returncode == 0, out.stderr
    assert (tmp_path / "row_frontier.png").read_bytes()[:4] == b"\x89PNG"
    # A chart that cannot be written is one line, whichever chart it is.
    for what in ("frontier", "series"):
        (tmp_path / f"taken_{what}.png").mkdir()
    (tmp_path / "main.png").mkdir()
    for args, name in (
        (["--goals", "50,100"], "taken.png"),
        (["--sessions", "5"], "taken.png"),
        (["--json"], "main.png"),
    ):
        out = run(*args, "--plot", str(tmp_path / name))
        # JSON goes out only once every chart is written.
        assert (out.stdout == "") == ("--json" in args)
        assert out.returncode == 1
        assert out.stderr.startswith("error: cannot write the chart to ")
        assert out.stderr.endswith(": Is a directory\n") and out.stderr.count("\n") == 1


# Bad figures are refused before any solve (test_cli.py); these are refused once
# the solves that find them have run: status 1.
@pytest.mark.parametrize(
    "args,message",
    [
        (
            ["--sessions", "5", "--state-cap", "1000", "--simulate", "1000", "--seed", "1"],
            "error: base_unit 1 reaches more than 1000 states (state_cap)",
        ),
        (
            ["--goals", "50,100", "--state-cap", "1000", "--simulate", "1000", "--seed", "1"],
            "error: the frontier's solves reach more than 1000 states (state_cap)",
        ),
        (
            ["--sessions", "20000", "--bankroll", "inf"],
            "error: 20000 sessions spread the total over 23,340,001 points of its lattice",
        ),
    ],
)
def test_decisions_past_what_fits_end_with_one_clear_line(args, message):
    out = run(*args)
    assert out.returncode == 1
    assert out.stderr.splitlines()[-1].startswith(message), out.stderr
    assert "Traceback" not in out.stderr
