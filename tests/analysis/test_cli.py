"""python -m vantorix_analysis as a user runs it: the table, the ranking, JSON,
the chart file, and a clear line for a bad figure."""

import json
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


def test_the_chart_is_written_as_a_png(tmp_path):
    path = tmp_path / "chart.png"
    out = run(*SETTING, "--units", "1,2", "--plot", str(path))
    assert out.returncode == 0, out.stderr
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert f"Chart: {path}" in out.stdout


@pytest.mark.parametrize(
    "args,message",
    [
        (
            ["--base-unit", "0", "--balance", "1000", "--goal", "100", "--loss", "900"],
            "error: base_unit 0 gives a base stake",
        ),
        (
            ["--base-unit", "1", "--balance", "inf", "--goal", "100", "--loss", "900"],
            "error: initial_balance must be a finite number, got inf",
        ),
        (
            ["--base-unit", "x", "--balance", "1000", "--goal", "100", "--loss", "900"],
            "argument --base-unit: invalid amount value: 'x'",
        ),
    ],
)
def test_a_bad_figure_ends_with_one_clear_line(args, message):
    out = run(*args)
    assert out.returncode != 0
    assert message in out.stderr
    assert "Traceback" not in out.stderr
