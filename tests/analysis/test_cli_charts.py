"""The command line's charts as a player reads them, from the figures drawn: the
final balance on a linear scale with its lines named, the units as points with
the host's range and the best one marked, the legend clear of the data, and the
series' bins and quantiles told apart."""

import io
import math

import pytest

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
