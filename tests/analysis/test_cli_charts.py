"""The command line's charts as a player reads them, from the figures drawn: the
final balance on a linear scale with its lines named, the units as points with
the host's range and the best one marked, the legend clear of the data, the
series' bins and quantiles told apart, the plans under their ceiling, the
exposure ladder with where the limits cut it, and a replayed session's chance."""

import io
import json
import math

import pytest

import vantorix_analysis as va
from vantorix_analysis import _charts, _figures, _options

SETTING = ["--base-unit", "1", "--balance", "1000", "--goal", "100", "--loss", "900"]


def computed(*extra):
    options = _options.parse([*SETTING, *extra])
    figures = _figures.Figures()
    for _ in _figures.compute(options, figures):
        pass
    return options, figures


def rendered(figure):
    """The figure laid out as it is saved, so that its artists know where they are."""
    figure.savefig(io.BytesIO(), format="png", dpi=_charts.DPI)
    return figure


def legend_is_clear_of(ax):
    legend = ax.get_legend().get_window_extent()
    return legend.y1 <= ax.get_window_extent().y0


def solved_rows(figures):
    return sorted((r for r in figures.ranking.rows if r[1] is not None), key=lambda r: r[0])


def test_the_final_balance_is_drawn_on_a_linear_scale_with_its_lines_named():
    options, figures = computed()
    result = figures.main.result
    (ax,) = rendered(_charts.main_chart(options, figures.main, [])).axes
    assert ax.get_yscale() == "linear"
    lines = {line.get_label(): line.get_xdata()[0] for line in ax.get_lines()}
    assert lines == {
        "loss floor 100.00 (start - loss limit)": 100,
        "start 1000.00": 1000,
        f"expected final balance {result.expected_final_balance:.2f}": pytest.approx(
            result.expected_final_balance
        ),
        "goal 1100.00 (start + goal)": 1100,
    }
    bars = ax.patches
    assert math.isclose(sum(bar.get_height() for bar in bars), 100, rel_tol=1e-9)
    # No bar holds balances on both sides of the goal, and each has the colour of its side.
    width = bars[0].get_width()
    assert ax.get_ylabel() == f"chance (%) of a final balance in each bin of {width:.2f}"
    for bar in bars:
        left, right = bar.get_x(), bar.get_x() + bar.get_width()
        assert right <= 1100 + 1e-9 or left >= 1100 - 1e-9
        assert (bar.get_facecolor() == bars[-1].get_facecolor()) == (left >= 1100 - 1e-9)
    assert legend_is_clear_of(ax)


def test_the_units_are_points_with_the_hosts_range_and_the_best_one_marked():
    options, figures = computed("--units", "0.5,1,2,4")
    solved = solved_rows(figures)
    by_unit, _ = rendered(_charts.main_chart(options, figures.main, solved)).axes
    assert by_unit.get_ylim() == (0, 100)
    assert [t.get_text() for t in by_unit.get_xticklabels()] == ["0.5", "1", "2", "4"]
    # Nothing joins one unit to the next: every line through the units is points only.
    through_units = [line for line in by_unit.get_lines() if len(line.get_xdata()) == len(solved)]
    assert through_units and all(line.get_linestyle() == "None" for line in through_units)
    labels = by_unit.get_legend_handles_labels()[1]
    best = max(solved, key=lambda r: r[1])
    assert f"best: base unit {best[0]}, {100 * best[1]:.2f}%" in labels
    assert "base unit 1, the setting" in labels
    assert legend_is_clear_of(by_unit)


def test_the_series_says_its_bins_and_tells_its_quantiles_apart():
    options, figures = computed("--sessions", "20")
    totals = rendered(_charts.series_chart(options, figures.series)).axes[0]
    assert totals.get_ylabel().startswith("chance (%) of a total in each bin of ")
    quantiles = [line for line in totals.get_lines() if "quantile" in line.get_label()]
    assert len(quantiles) == 3
    assert len({line.get_color() for line in quantiles}) == 3
    # The line where the money no longer covers the loss limit carries the
    # chance of that after the last session, which the text does not print.
    (short,) = [
        line for line in totals.get_lines() if "short of the loss limit" in line.get_label()
    ]
    s = figures.series.result
    assert short.get_xdata()[0] == -(1000 - 900)
    assert short.get_label().endswith(f"{100 * s.ruin_by_session[-1]:.2f}%")
    assert s.ruin_by_session[-1] > s.p_ruined


def text_spans(ax, text):
    """The data range of heights that a text drawn on `ax` covers."""
    box = text.get_window_extent().transformed(ax.transData.inverted())
    return box.y0, box.y1


def test_the_plans_stand_under_the_ceiling_with_their_results_and_no_figure_on_its_line():
    options, figures = computed("--plans")
    chance_ax, result_ax = rendered(_charts.plans_chart(options, figures.plans)).axes
    plans = va.plans(1, 1000, 100, 900)
    assert [bar.get_height() for bar in chance_ax.patches] == pytest.approx(
        [100 * plan.p_goal for plan in plans]
    )
    assert [bar.get_height() for bar in result_ax.patches] == pytest.approx(
        [plan.expected_result for plan in plans]
    )
    assert chance_ax.get_ylim() == (0, 100)
    assert [t.get_text() for t in chance_ax.get_xticklabels()] == [
        "Vantorix", "bold play\n(the yardstick)", "flat bets",
    ]  # fmt: skip
    (ceiling,) = [line for line in chance_ax.get_lines() if line.get_label().startswith("ceiling")]
    assert ceiling.get_ydata()[0] == 90.0
    # Bold play's 88.98% sits just under the ceiling: its figure must not cross the line.
    for text in chance_ax.texts:
        low, high = text_spans(chance_ax, text)
        assert not low < 90 < high, text.get_text()
    # Each result bar says what was staked for it.
    assert [t.get_text().split("\n")[1] for t in result_ax.texts] == [
        f"staked {plan.expected_staked:.2f}" for plan in plans
    ]
    assert legend_is_clear_of(chance_ax)


def test_the_exposure_ladder_is_the_chance_of_each_stake_with_what_it_needs():
    options, figures = computed("--exposure", "--max-half-bet", "200")
    (ax,) = rendered(_charts.exposure_chart(options, figures.ladder)).axes
    ladder = va.exposure(1, 1000, 100, 900, max_half_bet=200)
    assert [bar.get_height() for bar in ax.patches] == pytest.approx(
        [100 * rung.p_reach for rung in ladder.rungs]
    )
    assert [t.get_text() for t in ax.get_xticklabels()] == [
        "3\nneeds 3", "6\nneeds 9", "12\nneeds 21", "24\nneeds 45", "48\nneeds 93",
        "96\nneeds 189", "192\nneeds 381", "384\nneeds 765", "768\nneeds 1533",
    ]  # fmt: skip
    assert ax.get_ylim()[0] == 0 and ax.get_ylim()[1] >= 100
    cuts = {line.get_label().split(":")[1].strip(): line.get_xdata()[0] for line in ax.get_lines()}
    # 768 is the first stake whose run of misses needs more than 900; 384 the
    # first whose half bet, 256, is above 200.
    assert cuts == {
        "a run of misses to the stake needs more than the loss limit 900.00": 7.5,
        "a half bet above the table limit 200": 6.5,
    }
    assert legend_is_clear_of(ax)


def test_the_replay_draws_the_balance_and_the_chance_of_the_goal_from_each_point(tmp_path):
    balances = [1000, 997, 991, 1007, 1011, 1008]
    path = tmp_path / "played.json"
    path.write_text(json.dumps(balances))
    options, figures = computed("--replay", str(path))
    balance_ax, chance_ax = rendered(_charts.replay_chart(options, figures.replay)).axes
    rows = va.replay(1, 1000, 100, 900, balances)
    (curve,) = [line for line in balance_ax.get_lines() if line.get_label() == "balance"]
    assert list(curve.get_xdata()) == list(range(len(balances)))
    assert list(curve.get_ydata()) == balances
    (chances,) = [line for line in chance_ax.get_lines() if "from here" in line.get_label()]
    assert list(chances.get_ydata()) == pytest.approx([100 * row.p_goal for row in rows])
    assert chance_ax.get_ylim() == (0, 100)
    labels = [t.get_text() for t in balance_ax.get_legend().get_texts()]
    assert "goal 1100.00 (start + goal)" in labels
    # The floor, 900 below a path of 20, is named rather than squashing it.
    assert "loss floor 100.00 (start - loss limit): below this view" in labels
    lowest = min(rows[1:-1], key=lambda row: row.p_goal)
    assert f"lowest along the way: {100 * lowest.p_goal:.2f}% after spin {lowest.spin}" in [
        line.get_label() for line in chance_ax.get_lines()
    ]
    assert "not ended" in balance_ax.get_title()
