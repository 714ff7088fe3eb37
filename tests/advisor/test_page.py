"""The advisor's page in headless Chromium, as a player uses it: type a setting
and see its exact figures, click the frontier, read a refusal beside its input,
work in two tabs, and stop a long solve, which stops in the server."""

import inspect

import pytest
from selenium.webdriver.common.by import By

import vantorix_analysis as va
from advisor.page import Page, close
from advisor.served import LONG, LONG_TOO, needs_browser, until
from vantorix_analysis import _exact
from vantorix_analysis import _series as series_module

pytestmark = needs_browser

SESSION_FIGURES = (
    "p_goal",
    "ceiling",
    "p_loss_limit",
    "expected_result",
    "expected_staked",
    "mean_loss_when_missed",
    "mean_gain_when_reached",
    "worst_result",
    "expected_spins",
)


@pytest.fixture
def page(browser, advisor):
    return Page(browser, advisor.url)


def type_setting(page, base_unit, initial_balance, goal, max_loss, variant):
    for name, text in (
        ("base_unit", base_unit),
        ("initial_balance", initial_balance),
        ("goal", goal),
        ("max_loss", max_loss),
    ):
        page.type(name, str(text))
    page.choose("mode", variant.get("mode", "Conservative"))
    page.tick("la_partage", variant.get("la_partage", False))
    half = variant.get("max_half_bet")
    page.type("max_half_bet", "" if half is None else str(half))


def check_session(page, args, variant):
    result = va.exact(*args, **variant)
    page.wait_for("p_goal", result.p_goal)
    for name in SESSION_FIGURES:
        assert close(page.value(name), getattr(result, name)), name
    assert close(page.value("expected_seconds"), result.expected_spins * 23)
    for row in va.plans(*args, **variant):
        assert close(page.value("plan.p_goal", plan=row.plan), row.p_goal), row.plan
        assert close(page.value("plan.expected_result", plan=row.plan), row.expected_result)
    ladder = va.exposure(*args, **variant)
    assert len(page.figures("exposure.p_reach")) == len(ladder.rungs)
    for k, rung in enumerate(ladder.rungs):
        assert close(page.value("exposure.stake", rung=k), rung.stake)
        assert close(page.value("exposure.p_reach", rung=k), rung.p_reach)
        needed = round(ladder.rungs[0].stake * (2 ** (k + 1) - 1), 2)
        assert close(page.value("exposure.balance_needed", rung=k), needed)
    assert close(page.value("exposure.p_table_limit"), ladder.p_table_limit)


def test_the_page_opens_on_a_setting_with_its_exact_figures(page):
    check_session(page, (1, 1000, 100, 900), {})
    played = va.series(1, 1000, 100, 900, 20)
    page.wait_for("series.p_ahead", played.p_ahead)
    for name in ("p_behind", "expected_total", "q05", "q50", "q95", "p_ruined"):
        assert close(page.value(f"series.{name}"), getattr(played, name)), name
    enough = va.bankroll_for(1, 1000, 100, 900, 20)
    assert close(page.value("series.bankroll_for"), enough.bankroll)
    assert page.severe_logs() == []


def test_every_input_is_named_as_the_analysis_names_its_parameter(page):
    parameters = set()
    for function in (va.exact, va.rank, va.frontier, va.series, va.chance_from, va.replay):
        parameters |= set(inspect.signature(function).parameters)
    names = {
        element.get_attribute("name")
        for element in page.driver.find_elements(By.CSS_SELECTOR, "input, select, textarea")
    }
    # The time a spin takes is the page's own: it turns spins into time.
    assert names - parameters == {"seconds_per_spin"}
    assert {"base_unit", "initial_balance", "goal", "max_loss", "mode", "la_partage"} <= names
    assert {"max_half_bet", "units", "sessions", "bankroll", "balances"} <= names


@pytest.mark.parametrize(
    "setting",
    [
        (2, 1000, 150, 700, {}),
        (0.5, 400, 50, 300, {"la_partage": True}),
        (1, 1000, 100, 900, {"mode": "Aggressive", "max_half_bet": 40}),
    ],
)
def test_a_typed_setting_brings_its_exact_figures(page, setting):
    *args, variant = setting
    type_setting(page, *args, variant)
    check_session(page, tuple(args), variant)
    played = va.series(*args, 20, **variant)
    page.wait_for("series.p_ahead", played.p_ahead)
    assert close(page.value("series.p_ruined"), played.p_ruined)
    assert close(page.value("series.expected_total"), played.expected_total)


def test_the_hosts_units_follow_and_a_row_chooses_its_unit(page):
    page.type("units", "1, 2, 4")
    rows = va.rank([1, 2, 4], 1000, 100, 900, results=True)
    # The pick chances depend on every unit listed: they tell the new table.
    page.wait(
        lambda d: all(
            close(page.value("unit.host_pick_chance", unit=repr(row.unit)), row.host_pick_chance)
            for row in rows
        ),
        "the new list's pick chances",
    )
    assert len(page.figures("unit.p_goal")) == 3
    for row in rows:
        assert close(page.value("unit.p_goal", unit=repr(row.unit)), row.p_goal)
        low, high = row.result.host_estimate_range
        assert close(page.value("unit.host_low", unit=repr(row.unit)), low)
    page.figures("unit.p_goal", unit="4")[0].click()
    assert page.field("base_unit").get_attribute("value") == "4"
    check_session(page, (4, 1000, 100, 900), {})


def test_clicking_a_frontier_cell_chooses_its_setting(page):
    goal, loss = 200, 500
    cell = va.frontier(1, 1000, [goal], [loss])[0]
    page.wait_for("frontier.p_goal", cell.p_goal, goal=goal, max_loss=loss)
    page.click_frontier_cell(goal, loss)
    page.wait(
        lambda d: (
            page.field("goal").get_attribute("value") == str(goal)
            and page.field("max_loss").get_attribute("value") == str(loss)
        ),
        "the clicked cell's setting in the inputs",
    )
    check_session(page, (1, 1000, goal, loss), {})
    star = page.driver.execute_script(
        "const d = document.getElementById('frontier-chart').data; return [d[1].x[0], d[1].y[0]];"
    )
    assert star == [goal, loss]


def refusal_text(call):
    try:
        call()
    except (TypeError, ValueError) as error:
        return str(error)
    raise AssertionError("the analysis took it")


RIGHT = {"goal": "100", "base_unit": "1", "max_loss": "900", "sessions": "20", "losses": ""}


@pytest.mark.parametrize(
    "name, text, call",
    [
        ("goal", "-5", lambda: _exact.check_setting(1, 1000, -5, 900)),
        ("base_unit", "0", lambda: _exact.check_setting(0, 1000, 100, 900)),
        ("max_loss", "lots", lambda: _exact.check_setting(1, 1000, 100, "lots")),
        ("sessions", "0", lambda: series_module.check_series(1, 1000, 100, 900, 0)),
        ("losses", "900, 300", lambda: _exact.check_grid([100], [900, 300])),
    ],
)
def test_a_refused_input_shows_the_analysiss_text_beside_it(page, name, text, call):
    page.type(name, text)
    expected = refusal_text(call)
    page.wait(lambda d: page.refusal(name) == expected, f"the refusal beside {name}")
    assert page.field(name).get_attribute("aria-invalid") == "true"
    body = page.driver.find_element(By.TAG_NAME, "body").text
    assert "Traceback" not in body and "Your setting" in body
    # Put right, the refusal goes and the figures come back.
    page.type(name, RIGHT[name])
    page.wait(lambda d: page.refusal(name) == "", f"the refusal beside {name} to go")
    check_session(page, (1, 1000, 100, 900), {})


def test_a_setting_one_part_refuses_by_its_own_rules_is_told_in_that_part(page):
    # The series plays only amounts in quarters; one session plays 0.1 as well.
    page.type("base_unit", "0.1")
    expected = refusal_text(lambda: series_module.check_series(0.1, 1000, 100, 900, 20))
    page.wait(lambda d: page.status("series").text == expected, "the series' refusal in its card")
    check_session(page, (0.1, 1000, 100, 900), {})
    assert page.refusal("base_unit") == ""
    assert page.field("base_unit").get_attribute("aria-invalid") == "false"


def test_past_the_state_cap_the_monte_carlo_figure_is_shown_and_marked(browser, small_cap_advisor):
    page = Page(browser, small_cap_advisor.url)
    page.type("base_unit", "0.5")
    sim = va.simulate(0.5, 1000, 100, 900, sessions=100_000, seed=1)
    page.wait_for("simulation.p_goal", sim.p_goal)
    assert close(page.value("simulation.low"), sim.low)
    assert close(page.value("simulation.high"), sim.high)
    assert page.shown("simulation.p_goal") and not page.shown("p_goal")
    estimate = page.driver.find_element(By.CSS_SELECTOR, '[data-when="estimate"] .mark')
    assert estimate.is_displayed() and "Monte Carlo" in estimate.text
    page.type("base_unit", "1")
    check_session(page, (1, 1000, 100, 900), {})
    assert not page.shown("simulation.p_goal")


def test_the_chance_from_here_and_a_pasted_session(page, tmp_path):
    page.type("balance", "991")
    page.type("high", "1000")
    page.type("stake", "12")
    result = va.chance_from(1, 1000, 100, 900, balance=991, high=1000, stake=12)
    page.wait_for("chance.p_goal", result.p_goal)
    assert close(page.value("chance.expected_final_balance"), result.expected_final_balance)
    page.type("balances", "1000, 997, 991, 979, 1011")
    rows = va.replay(1, 1000, 100, 900, [1000, 997, 991, 979, 1011])
    for row in rows:
        page.wait_for("replay.p_goal", row.p_goal, spin=row.spin)
    # A file of balances goes in as its text.
    played = tmp_path / "session.txt"
    played.write_text("1000\n997\n1005\n")
    page.driver.find_element(By.CSS_SELECTOR, 'input[type="file"][name="balances"]').send_keys(
        str(played)
    )
    page.wait(lambda d: len(page.figures("replay.p_goal")) == 3, "the file's three spins")
    for row in va.replay(1, 1000, 100, 900, [1000, 997, 1005]):
        assert close(page.value("replay.p_goal", spin=row.spin), row.p_goal)
        assert close(page.value("replay.balance", spin=row.spin), row.balance)


def type_grid(page, grid):
    for name in ("base_unit", "initial_balance", "goals", "losses"):
        page.type(name, grid[name])


def server_job(advisor, client, figure, **match):
    return advisor.job(client=client, figure=figure, **match)


def long_job(advisor, client, grid, newer_than=0):
    """The record of the tab's frontier of that grid, once it is solving."""

    def solving():
        for job in reversed(advisor.jobs()):
            asked = job["inputs"]
            if (
                job["client"] == client
                and job["figure"] == "frontier"
                and job["job"] > newer_than
                and (asked.get("goals"), asked.get("losses")) == (grid["goals"], grid["losses"])
                and job["state"] == "running"
                and job["progress_calls"]
            ):
                return job
        return None

    return until(solving, "the long frontier solving")


def test_cancel_stops_a_long_solve_in_the_server(page, advisor):
    type_grid(page, LONG)
    page.wait(lambda d: page.progress_bar("frontier"), "the frontier's progress bar")
    job = long_job(advisor, page.client, LONG)
    # The bar shows the fraction the solve has told.
    page.wait(
        lambda d: float(page.progress_bar("frontier").get_attribute("value") or 0) > 0,
        "a fraction done on the bar",
    )
    page.cancel("frontier")
    page.wait(lambda d: "Stopped" in page.status("frontier").text, "the section to say it stopped")
    stopped = until(
        lambda: (j := server_job(advisor, page.client, "frontier", job=job["job"]))["ended"] and j,
        "the solve to stop",
    )
    assert stopped["state"] == "cancelled" and stopped["reason"] == "asked"
    assert stopped["stopped_in_solve"] and stopped["last_progress"] < 1


def test_a_newer_grid_replaces_the_solve_of_the_older(page, advisor):
    type_grid(page, LONG)
    first = long_job(advisor, page.client, LONG)
    page.type("losses", LONG_TOO["losses"])
    second = long_job(advisor, page.client, LONG_TOO, newer_than=first["job"])
    old = next(j for j in advisor.jobs() if j["job"] == first["job"])
    assert old["state"] == "cancelled" and old["reason"] == "replaced" and old["stopped_in_solve"]
    assert second["started"] >= old["ended"]
    page.wait(lambda d: page.progress_bar("frontier"), "the frontier's progress bar")
    page.cancel("frontier")
    until(
        lambda: (server_job(advisor, page.client, "frontier", job=second["job"]) or {}).get(
            "ended"
        ),
        "the second solve to stop",
    )


def test_closing_the_tab_stops_its_solve(browser, advisor):
    home = browser.current_window_handle
    browser.switch_to.new_window("tab")
    page = Page(browser, advisor.url)
    type_grid(page, LONG)
    job = long_job(advisor, page.client, LONG)
    browser.close()
    browser.switch_to.window(home)
    stopped = until(
        lambda: (j := server_job(advisor, page.client, "frontier", job=job["job"]))["ended"] and j,
        "the closed tab's solve to stop",
    )
    assert stopped["state"] == "cancelled" and stopped["reason"] == "closed"
    assert stopped["stopped_in_solve"] and stopped["last_progress"] < 1


def test_two_tabs_computing_at_once_each_get_their_own_figures(browser, advisor):
    first = Page(browser, advisor.url)
    one = browser.current_window_handle
    type_grid(first, LONG)  # a long solve in the first tab
    browser.switch_to.new_window("tab")
    two = browser.current_window_handle
    second = Page(browser, advisor.url)
    type_setting(second, 2, 1000, 150, 700, {})
    browser.switch_to.window(one)
    first.type("goal", "50")
    first.type("max_loss", "300")
    browser.switch_to.window(two)
    check_session(second, (2, 1000, 150, 700), {})
    browser.switch_to.window(one)
    check_session(first, (1, 10000, 50, 300), {})
    # The first tab's long frontier was solving the while.
    running = long_job(advisor, first.client, LONG)
    assert running["ended"] is None
    assert first.client != second.client
    first.cancel("frontier")
    browser.switch_to.window(two)
    browser.close()
    browser.switch_to.window(one)
