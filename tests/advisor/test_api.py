"""The advisor's API as a caller uses it: POST /api/<figure> with the inputs as
JSON. Its figures are the analysis's own to the bit, its refusals the
analysis's own words beside the input they name, and its solves stop when
replaced or when the caller goes away."""

import http.client
import json
import math
import re
import threading
import urllib.parse
import urllib.request

import pytest

import vantorix_analysis as va
from advisor.served import LONG, LONG_TOO, until
from vantorix_analysis import _exact
from vantorix_analysis import _series as series_module

SETTINGS = [
    # (base_unit, initial_balance, goal, max_loss, variant)
    (1, 1000, 100, 900, {}),
    (0.5, 200, 40, 150, {"la_partage": True}),
    (2, 1000, 250, 500, {"mode": "Aggressive"}),
    (1, 1000, 100, 900, {"max_half_bet": 50}),
    (0.25, 500, 20.5, 300, {"la_partage": True, "max_half_bet": 100}),
]


def inputs(setting, **more):
    base_unit, initial_balance, goal, max_loss, variant = setting
    out = {
        "base_unit": base_unit,
        "initial_balance": initial_balance,
        "goal": goal,
        "max_loss": max_loss,
    }
    out.update(variant)
    out.update(more)
    return out


def value(text):
    return None if text is None else float(text)


def close(text, expected):
    """A figure as sent (Python's repr) against the analysis's value, to 1e-12."""
    if expected is None:
        return text is None
    return text is not None and abs(float(text) - expected) <= 1e-12


@pytest.mark.parametrize("setting", SETTINGS)
def test_a_sessions_figures_are_the_analysiss_own(advisor, setting):
    status, answer = advisor.post("session", inputs(setting, seconds_per_spin=23))
    assert status == 200 and answer["type"] == "result", answer
    data = answer["data"]
    base_unit, initial_balance, goal, max_loss, variant = setting
    args = (base_unit, initial_balance, goal, max_loss)
    result = va.exact(*args, **variant)
    figures = data["figures"]
    for name in (
        "p_goal",
        "ceiling",
        "p_loss_limit",
        "p_table_limit",
        "expected_result",
        "expected_staked",
        "mean_loss_when_missed",
        "mean_gain_when_reached",
        "worst_result",
        "expected_spins",
    ):
        assert close(figures[name], getattr(result, name)), name
    assert close(figures["expected_seconds"], result.expected_spins * 23)
    assert (value(figures["host_low"]), value(figures["host_high"])) == result.host_estimate_range
    plans = {row.plan: row for row in va.plans(*args, **variant)}
    assert [p["plan"] for p in data["plans"]] == list(plans)
    for sent in data["plans"]:
        row = plans[sent["plan"]]
        for name in ("p_goal", "expected_result", "expected_spins", "expected_staked"):
            assert close(sent[name], getattr(row, name)), (sent["plan"], name)
    ladder = va.exposure(*args, **variant)
    assert close(data["exposure"]["p_table_limit"], ladder.p_table_limit)
    assert len(data["exposure"]["rungs"]) == len(ladder.rungs)
    base = ladder.rungs[0].stake
    for k, (sent, rung) in enumerate(zip(data["exposure"]["rungs"], ladder.rungs)):
        assert close(sent["stake"], rung.stake)
        assert close(sent["p_reach"], rung.p_reach)
        # The money a run of k + 1 misses has used: B(2^(k+1) - 1).
        assert close(sent["balance_needed"], round(base * (2 ** (k + 1) - 1), 2))
        used = sum(r.stake for r in ladder.rungs[: k + 1])
        assert abs(float(sent["balance_needed"]) - used) < 0.005


def test_the_loss_when_missed_is_drawn_from_the_sessions_own_distribution(advisor):
    status, answer = advisor.post("session", inputs(SETTINGS[0]))
    assert status == 200
    shown = answer["data"]["distribution"]
    result = va.exact(1, 1000, 100, 900)
    missed = [(b - 1000, p) for b, p in result.final_balance_distribution if b < 1100]
    assert math.isclose(shown["p_missed"], math.fsum(p for _, p in missed), abs_tol=1e-12)
    assert math.isclose(math.fsum(shown["missed"]["y"]), 1.0, abs_tol=1e-9)
    assert min(shown["missed"]["x"]) >= result.worst_result
    assert max(shown["missed"]["x"]) < 100
    assert min(shown["reached"]["x"]) >= 100


@pytest.mark.parametrize("units", ["0.5, 1, 1.5, 2, 2.5, 3, 4, 5", [1, 2, 5000]])
def test_the_hosts_units_are_ranked_as_rank_ranks_them(advisor, units):
    status, answer = advisor.post("units", inputs(SETTINGS[0], units=units, seconds_per_spin=10))
    assert status == 200, answer
    listed = [float(u) for u in units.split(",")] if isinstance(units, str) else units
    rows = va.rank(listed, 1000, 100, 900, results=True)
    sent = answer["data"]["rows"]
    assert [float(r["unit"]) for r in sent] == [float(row.unit) for row in rows]
    for shown, row in zip(sent, rows):
        assert close(shown["p_goal"], row.p_goal)
        assert close(shown["host_pick_chance"], row.host_pick_chance)
        assert close(shown["expected_result"], row.result.expected_result)
        assert close(shown["expected_seconds"], row.result.expected_spins * 10)
        low, high = va.host_estimate_range(row.p_goal)
        assert (value(shown["host_low"]), value(shown["host_high"])) == (low, high)
    assert [float(u) for u in answer["data"]["dropped"]] == [
        u for u in listed if u not in [row.unit for row in rows]
    ]


@pytest.mark.parametrize(
    "goals, losses, expected_goals, expected_losses",
    [
        ("50:200:50", "300, 600, 900", [50, 100, 150, 200], [300, 600, 900]),
        ("", "", list(range(25, 501, 25)), list(range(50, 1001, 50))),
    ],
)
def test_the_frontier_is_the_analysiss_frontier(
    advisor, goals, losses, expected_goals, expected_losses
):
    status, answer = advisor.post("frontier", inputs(SETTINGS[0], goals=goals, losses=losses))
    assert status == 200, answer
    data = answer["data"]
    assert data["goals"] == expected_goals and data["losses"] == expected_losses
    rows = va.frontier(1, 1000, expected_goals, expected_losses)
    assert len(data["cells"]) == len(rows)
    for cell, row in zip(data["cells"], rows):
        assert (float(cell["goal"]), float(cell["max_loss"])) == (row.goal, row.max_loss)
        assert close(cell["p_goal"], row.p_goal)
        assert close(cell["expected_result"], row.expected_result)
        assert close(cell["ceiling"], row.ceiling)


@pytest.mark.parametrize("bankroll", [None, 5000, "inf"])
def test_many_sessions_are_the_series_on_the_players_bankroll(advisor, bankroll):
    sent = inputs(SETTINGS[0], sessions="20", bankroll=bankroll)
    status, answer = advisor.post("series", sent)
    assert status == 200, answer
    figures = answer["data"]["figures"]
    given = math.inf if bankroll == "inf" else bankroll
    played = va.series(1, 1000, 100, 900, 20, bankroll=given)
    for name in ("p_ahead", "p_behind", "expected_total", "q05", "q50", "q95", "p_ruined"):
        assert close(figures[name], getattr(played, name)), name
    assert figures["bankroll"] == repr(played.bankroll)
    assert answer["data"]["ruin_by_session"] == [float(p) for p in played.ruin_by_session]
    enough = va.bankroll_for(1, 1000, 100, 900, 20, ruin=0.01)
    assert figures["bankroll_for"] == repr(enough.bankroll)
    assert close(figures["bankroll_for_p_ruined"], enough.p_ruined)


def test_the_chance_from_a_state_and_of_a_played_session(advisor):
    status, answer = advisor.post("chance", inputs(SETTINGS[0], balance=991, high=1000, stake=12))
    assert status == 200, answer
    result = va.chance_from(1, 1000, 100, 900, balance=991, high=1000, stake=12)
    assert close(answer["data"]["figures"]["p_goal"], result.p_goal)
    assert close(answer["data"]["figures"]["expected_spins"], result.expected_spins)
    played = "1000\n997, 991 ; 979\t1011"
    status, answer = advisor.post("replay", inputs(SETTINGS[0], balances=played))
    assert status == 200, answer
    rows = va.replay(1, 1000, 100, 900, [1000, 997, 991, 979, 1011])
    assert [r["spin"] for r in answer["data"]["rows"]] == [row.spin for row in rows]
    for sent, row in zip(answer["data"]["rows"], rows):
        assert close(sent["p_goal"], row.p_goal) and close(sent["stake"], row.stake)


def refusal_of(call):
    try:
        call()
    except (TypeError, ValueError) as error:
        return str(error)
    raise AssertionError("the analysis took it")


def as_item(call, index):
    """The setting's refusal of a base unit, told of the units' item, as the
    command line tells it."""

    def told():
        try:
            call()
        except (TypeError, ValueError) as error:
            raise type(error)(str(error).replace("base_unit", f"units[{index}]", 1)) from None

    return told


SETTING_ARGS = (1, 1000, 100, 900)
REFUSED = [
    # (figure, inputs changed, the input named, the analysis's own refusal)
    ("session", {"base_unit": "0"}, "base_unit", lambda: _exact.check_setting(0, 1000, 100, 900)),
    (
        "session",
        {"initial_balance": "-5"},
        "initial_balance",
        lambda: _exact.check_setting(1, -5, 100, 900),
    ),
    ("session", {"goal": "abc"}, "goal", lambda: _exact.check_setting(1, 1000, "abc", 900)),
    (
        "session",
        {"max_loss": "nan"},
        "max_loss",
        lambda: _exact.check_setting(1, 1000, 100, float("nan")),
    ),
    (
        "session",
        {"mode": "conservative"},
        "mode",
        lambda: _exact.check_setting(*SETTING_ARGS, mode="conservative"),
    ),
    (
        "session",
        {"max_half_bet": "-2"},
        "max_half_bet",
        lambda: _exact.check_setting(*SETTING_ARGS, max_half_bet=-2),
    ),
    (
        "units",
        {"units": "1, x"},
        "units",
        as_item(lambda: _exact.check_setting("x", 1000, 100, 900), 1),
    ),
    ("units", {"units": ""}, "units", lambda: va.rank([], 1000, 100, 900)),
    (
        "frontier",
        {"goals": "100, 50", "losses": "900"},
        "goals",
        lambda: _exact.check_grid([100, 50], [900]),
    ),
    (
        "series",
        {"sessions": "0"},
        "sessions",
        lambda: series_module.check_series(*SETTING_ARGS, 0),
    ),
    (
        "series",
        {"sessions": "20", "bankroll": "500"},
        "bankroll",
        lambda: series_module.check_series(*SETTING_ARGS, 20, bankroll=500),
    ),
    (
        "series",
        {"sessions": "20", "base_unit": "0.1"},
        "base_unit",
        lambda: series_module.check_series(0.1, 1000, 100, 900, 20),
    ),
    (
        "chance",
        {"balance": "5000", "high": "1000", "stake": "3"},
        "balance",
        lambda: va.chance_from(*SETTING_ARGS, balance=5000, high=1000, stake=3),
    ),
    (
        "replay",
        {"balances": "1000, 997, 991, 5"},
        "balances",
        lambda: va.replay(*SETTING_ARGS, [1000, 997, 991, 5]),
    ),
]


@pytest.mark.parametrize("figure, changed, field, analysis", REFUSED)
def test_a_refused_input_gets_the_analysiss_own_text_and_its_name(
    advisor, figure, changed, field, analysis
):
    status, answer = advisor.post(figure, inputs(SETTINGS[0], **changed))
    expected = refusal_of(analysis)
    assert status == 422, answer
    assert answer == {"type": "refused", "field": field, "text": expected, "figure": figure}


def test_a_setting_past_the_state_cap_gets_the_monte_carlo_figure_marked(advisor):
    status, answer = advisor.post("session", inputs(SETTINGS[0], base_unit=0.5, state_cap=100_000))
    assert status == 200, answer
    data = answer["data"]
    assert data["exact"] is False
    assert data["past_cap"] == refusal_of(lambda: va.exact(0.5, 1000, 100, 900, state_cap=100_000))
    sim = va.simulate(0.5, 1000, 100, 900, sessions=100_000, seed=1)
    shown = data["simulation"]
    assert (shown["p_goal"], shown["low"], shown["high"]) == (
        repr(sim.p_goal),
        repr(sim.low),
        repr(sim.high),
    )


@pytest.mark.parametrize("cap", ["0", str(10**11), "many"])
def test_no_request_passes_the_servers_state_cap(advisor, cap):
    status, answer = advisor.post("session", inputs(SETTINGS[0], state_cap=cap))
    assert status == 422 and answer["field"] == "state_cap", answer


@pytest.mark.parametrize(
    "kind, raw, status",
    [
        ("text/plain", b"{}", 415),
        ("application/json", b"[1, 2]", 422),
        ("application/json", b"not json", 422),
        ("application/json", b'{"balances": "' + b"1, " * 400_000 + b'1"}', 413),
    ],
)
def test_a_malformed_request_is_refused_in_one_line(advisor, kind, raw, status):
    got, answer = advisor.post("replay", {}, content_type=kind, raw=raw)
    assert got == status and "Traceback" not in json.dumps(answer)
    assert set(answer) >= {"type", "text"}


def test_nothing_but_the_pages_own_files_is_served(advisor):
    where = urllib.parse.urlsplit(advisor.url)
    for path in ("/static/../__init__.py", "/static/_server.py", "/static/%2e%2e%2f__init__.py"):
        connection = http.client.HTTPConnection(where.hostname, where.port, timeout=60)
        connection.request("GET", path)
        assert connection.getresponse().status == 404, path
        connection.close()


def test_a_page_of_another_site_is_refused(advisor):
    # A name that resolves to this machine but is not its own (DNS rebinding).
    where = urllib.parse.urlsplit(advisor.url)
    connection = http.client.HTTPConnection(where.hostname, where.port, timeout=60)
    connection.request("GET", "/", headers={"Host": f"evil.example:{where.port}"})
    assert connection.getresponse().status == 400
    connection.close()
    from websockets.exceptions import InvalidStatus
    from websockets.sync.client import connect

    with pytest.raises(InvalidStatus):
        connect(advisor.url.replace("http", "ws") + "ws", origin="http://evil.example")


def start_long(advisor, client, params=LONG):
    """A long frontier posted in a thread, once it is solving: (thread, answers, job)."""
    answers = []
    thread = threading.Thread(
        target=lambda: answers.append(advisor.post("frontier", params, client=client)),
        daemon=True,
    )
    thread.start()
    job = until(
        lambda: (
            advisor.job(client=f"api:{client}", figure="frontier", state="running")
            if (advisor.job(client=f"api:{client}", figure="frontier") or {}).get("progress_calls")
            else None
        ),
        "the long frontier's first progress",
    )
    return thread, answers, job


def finished(advisor, job_id):
    return next(j for j in advisor.jobs() if j["job"] == job_id)


def test_a_newer_request_for_the_figure_replaces_the_older(advisor):
    thread, answers, job = start_long(advisor, "replacing")
    status, answer = advisor.post(
        "frontier", dict(LONG, goals="100", losses="900"), client="replacing"
    )
    assert status == 200, answer
    thread.join()
    assert answers == [(409, {"type": "cancelled", "reason": "replaced", "figure": "frontier"})]
    old = finished(advisor, job["job"])
    assert old["state"] == "cancelled" and old["reason"] == "replaced"
    # It stopped inside the solve, before its end, and before the newer one began.
    assert old["stopped_in_solve"] and old["last_progress"] < 1
    newer = advisor.job(client="api:replacing", figure="frontier")
    assert newer["job"] > old["job"] and newer["started"] >= old["ended"]


def test_a_flood_from_one_caller_runs_one_solve_of_a_figure_at_a_time(advisor):
    thread, answers, first = start_long(advisor, "flooding")
    threads = [thread]
    for params in (LONG_TOO, LONG, LONG_TOO):
        t = threading.Thread(
            target=lambda p=params: answers.append(advisor.post("frontier", p, client="flooding")),
            daemon=True,
        )
        t.start()
        threads.append(t)
    # The last stays; every other one is cancelled, and none overlap.
    until(
        lambda: (
            len([j for j in advisor.jobs() if j["client"] == "api:flooding"]) == 4
            and advisor.job(client="api:flooding", state="running", figure="frontier")
        ),
        "the last of the flood solving",
    )
    advisor.post("frontier", dict(LONG, goals="100", losses="900"), client="flooding")
    for t in threads:
        t.join()
    ran = [j for j in advisor.jobs() if j["client"] == "api:flooding" and j["started"] is not None]
    ran.sort(key=lambda j: j["started"])
    for before, after in zip(ran, ran[1:]):
        assert before["ended"] <= after["started"], (before, after)
    assert sorted(status for status, _ in answers) == [409, 409, 409, 409]


def test_a_slow_request_does_not_hold_up_another(advisor):
    thread, answers, job = start_long(advisor, "slow")
    status, answer = advisor.post("session", inputs(SETTINGS[0]), client="quick")
    assert status == 200 and answer["type"] == "result"
    assert finished(advisor, job["job"])["state"] == "running"
    advisor.post("frontier", dict(LONG, goals="100", losses="900"), client="slow")
    thread.join()


def test_a_caller_that_goes_away_stops_its_solve(advisor):
    where = urllib.parse.urlsplit(advisor.url)
    connection = http.client.HTTPConnection(where.hostname, where.port, timeout=60)
    body = json.dumps(dict(LONG, client="leaving"))
    connection.request(
        "POST", "/api/frontier", body=body, headers={"Content-Type": "application/json"}
    )
    job = until(
        lambda: (
            (advisor.job(client="api:leaving") or {}).get("progress_calls")
            and advisor.job(client="api:leaving")
        ),
        "the long frontier's first progress",
    )
    connection.close()
    stopped = until(
        lambda: (j := finished(advisor, job["job"]))["ended"] is not None and j,
        "the solve to stop",
    )
    assert stopped["state"] == "cancelled" and stopped["reason"] == "closed"
    assert stopped["stopped_in_solve"] and stopped["last_progress"] < 1


def test_a_unit_past_the_state_cap_gets_its_monte_carlo_figure(advisor):
    status, answer = advisor.post("units", inputs(SETTINGS[0], units="0.5, 1", state_cap=100_000))
    assert status == 200, answer
    rows = {row["unit"]: row for row in answer["data"]["rows"]}
    assert rows["1"]["exact"] and not rows["0.5"]["exact"]
    sim = va.simulate(0.5, 1000, 100, 900, sessions=100_000, seed=1)
    assert rows["0.5"]["simulation"]["p_goal"] == repr(sim.p_goal)
    assert "p_goal" not in rows["0.5"] and rows["1"]["p_goal"] == repr(
        va.exact(1, 1000, 100, 900).p_goal
    )


def test_the_page_needs_nothing_from_outside_this_server(advisor):
    with urllib.request.urlopen(advisor.url, timeout=60) as response:
        page = response.read().decode()
    assets = re.findall(r'(?:src|href)="([^"]+)"', page)
    assert assets and all(a.startswith("/") or a.startswith("data:") for a in assets), assets
    for asset in (a for a in assets if a.startswith("/")):
        with urllib.request.urlopen(advisor.url + asset.lstrip("/"), timeout=60) as response:
            assert response.status == 200 and response.read(), asset
