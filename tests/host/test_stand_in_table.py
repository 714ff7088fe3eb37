"""The stand-in host a user runs: the simulated table (phases, chips, payouts,
limits, its own ledger), its records and outbox keyed by session, the balance
chart with the chance of the goal from each point when it is given a source of
it, and live sessions of Vantorix on it whose books agree with the table's."""

import csv
import email
import json
import re
import struct

import pytest

import vantorix_analysis as va
from support.fresh import run_fresh
from support.paths import DEMO, HOST
from support.stand_in import load_stand_in


@pytest.fixture
def host(tmp_path, monkeypatch):
    """Fresh stand-in Spinwright and Live_Graph modules writing under tmp_path."""
    spinwright = load_stand_in("standin_spinwright", "Spinwright.py")
    graph = load_stand_in("standin_live_graph", "Live_Graph.py")
    clock = load_stand_in("standin_clock", "virtual_clock.py")
    monkeypatch.setattr(spinwright, "OUTPUT_DIR", tmp_path)
    monkeypatch.setattr(graph, "OUTPUT_DIR", tmp_path)
    monkeypatch.setattr(graph, "host", spinwright)
    return spinwright, graph, clock.VirtualClock


class Wheel:
    def __init__(self, numbers):
        self.numbers = list(numbers)

    def randint(self, a, b):
        return self.numbers.pop(0)


def test_a_game_opens_closes_and_shows_its_result(host):
    spinwright, _, VirtualClock = host
    clock = VirtualClock(start=0)
    table = spinwright.open_table("C", "T", clock=clock, seed=1)
    table.wheel = Wheel([17, 4])
    seen = []
    for t in [0, 12.9, 13.5, 15, 19.9, 20, 23]:
        clock.sleep(t - clock.time())
        seen.append(
            (
                t,
                spinwright.can_I_bet("C", "T"),
                spinwright.bet_time_closed("C", "T"),
                spinwright.result_check("C", "T", 1),
            )
        )
    first = table.board[0]
    assert seen == [
        (0, True, False, first),
        (12.9, True, False, first),
        (13.5, False, False, first),  # last call: open, but too late to lay chips
        (15, False, True, first),
        (19.9, False, True, first),
        (20, False, True, 17),
        (23, True, False, 17),
    ]


def test_bet_time_closed_stays_true_for_the_game_the_chips_were_laid_on(host):
    spinwright, _, VirtualClock = host
    clock = VirtualClock(start=0)
    spinwright.open_table("C", "T", clock=clock)
    spinwright.click_at_base_unit("C", "T", "EUR", 1, 100, 100, "v")
    spinwright.click_on_first_half("C", "T")
    clock.sleep(23.5)  # the next game is open
    assert spinwright.bet_time_closed("C", "T") and spinwright.can_I_bet("C", "T")


@pytest.mark.parametrize(
    "click,number,table,paid",
    [
        (("click_on_first_half",), 7, "T", 200),
        (("click_on_first_half",), 19, "T", 0),
        (("click_on_second_half",), 36, "T", 200),
        (("click_on_twelve", 1), 12, "T", 300),
        (("click_on_twelve", 3), 25, "T", 300),
        (("click_on_twelve", 3), 24, "T", 0),
        (("click_on_first_half",), 0, "T", 0),
        (("click_on_first_half",), 0, "French Roulette", 50),  # la partage
        (("click_on_twelve", 1), 0, "French Roulette", 0),
    ],
)
def test_the_table_pays_by_its_own_rules(host, click, number, table, paid):
    spinwright, _, VirtualClock = host
    clock = VirtualClock(start=0)
    found = spinwright.open_table("C", table, clock=clock, balance=10)
    found.wheel = Wheel([number])
    spinwright.click_at_base_unit("C", table, "EUR", 1, 10, 10, "v")
    getattr(spinwright, click[0])("C", table, *click[1:])
    assert found.ledger == 900  # the chip left the account when it was laid
    clock.sleep(20)
    assert found.ledger == 900 + paid
    area = (
        "dozen " + str(click[1])
        if len(click) > 1
        else ("1-18" if click[0] == "click_on_first_half" else "19-36")
    )
    assert found.spins == [
        {
            "game": 0,
            "number": number,
            "areas": {area: 100},
            "laid": 100,
            "paid": paid,
            "ledger": 900 + paid,
        }
    ]


def test_clicks_the_table_does_not_take(host):
    spinwright, _, VirtualClock = host
    clock = VirtualClock(start=0)
    table = spinwright.open_table(
        "C", "T", clock=clock, balance=600, limits=[1, 1, 1, 1, 1, 250, 500]
    )
    with pytest.raises(RuntimeError, match="no chip selected"):
        spinwright.click_on_first_half("C", "T")
    with pytest.raises(ValueError, match="no chip of 3"):
        spinwright.click_at_base_unit("C", "T", "EUR", 3, 600, 600, "v")
    with pytest.raises(ValueError, match="no dozen 4"):
        spinwright.click_on_twelve("C", "T", 4)
    spinwright.click_at_base_unit("C", "T", "EUR", 500, 600, 600, "v")
    spinwright.click_on_twelve("C", "T", 1)  # over the dozen limit of 250
    spinwright.click_on_first_half("C", "T")
    spinwright.click_on_second_half("C", "T")  # only 100 left in the account
    clock.sleep(16)
    spinwright.click_on_first_half("C", "T")  # betting closed
    assert [why for *_, why in table.refused] == [
        "over the table limit",
        "not enough in the account",
        "betting closed",
    ]
    assert table.ledger == 10000


@pytest.mark.parametrize(
    "amount,chips",
    [
        (2.0, {2: 1}),
        (38, {25: 1, 10: 1, 2: 1, 1: 1}),
        (0.67, {0.5: 1, 0.1: 1}),  # 0.07 is below the smallest chip
        (1234.5, {500: 2, 100: 2, 25: 1, 5: 1, 2: 2, 0.5: 1}),
    ],
)
def test_find_best_combination(host, amount, chips):
    spinwright, _, _ = host
    found = spinwright.find_best_combination("C", "T", "EUR", amount, "v")
    assert found == chips and list(found) == sorted(found, reverse=True)


def test_limits_light_and_la_partage_tables(host):
    spinwright, _, VirtualClock = host
    clock = VirtualClock(start=0)
    spinwright.open_table("C", "T", clock=clock, light_seconds=10, limits=list(range(7)))
    assert spinwright.max_bets("C", "T") == list(range(7))
    assert spinwright.is_light("C", "T")
    clock.sleep(10)
    assert not spinwright.is_light("C", "T")
    assert "French Roulette" in spinwright.la_partage_tables()
    assert [spinwright.format_time(s) for s in (0, 125, 3725)] == ["0:00:00", "0:02:05", "1:02:05"]


def test_records_carry_the_session_key_and_the_table(host, tmp_path):
    spinwright, _, _ = host
    record = ["05/03/2026", "C", "Vantorix", 1, 100, 10, 104.0, "Won", "0:01:00"]
    for table, balances in [("T", [100, 104.0]), ("French Roulette", [100, 97])]:
        spinwright.table_at("C", table)
        spinwright.save_balance([0, 1])
        spinwright.save_balance(balances)
        spinwright.save_data(record)
    path = spinwright.send_email(
        "C",
        "French Roulette",
        "me@mail.test",
        "Won",
        "EUR",
        1,
        100,
        104.0,
        10,
        "0:01:00",
        "Vantorix",
        from_addr="help@vendor.test",
    )
    lines = (tmp_path / "records" / "balance_lists.jsonl").read_text().splitlines()
    assert [json.loads(line) for line in lines] == [
        {"session": 1, "table": "T", "list": "spins", "values": [0, 1]},
        {"session": 1, "table": "T", "list": "balances", "values": [100, 104.0]},
        {"session": 2, "table": "French Roulette", "list": "spins", "values": [0, 1]},
        {"session": 2, "table": "French Roulette", "list": "balances", "values": [100, 97]},
    ]
    with open(tmp_path / "records" / "sessions.csv", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == spinwright.SESSION_COLUMNS
    assert rows[1:] == [
        ["1", "05/03/2026", "C", "T", "Vantorix", "1", "100", "10", "104.0", "Won", "0:01:00"],
        [
            "2",
            "05/03/2026",
            "C",
            "French Roulette",
            "Vantorix",
            "1",
            "100",
            "10",
            "104.0",
            "Won",
            "0:01:00",
        ],
    ]
    message = email.message_from_bytes(path.read_bytes())
    assert path == tmp_path / "outbox" / "session-0002-Vantorix-Won.eml"
    assert (message["From"], message["To"]) == ("help@vendor.test", "me@mail.test")
    assert message["Subject"] == "Vantorix session 2 at C, French Roulette: Won"
    assert "Session: 2\n" in message.get_payload()
    assert "Final balance: 104.0 EUR" in message.get_payload()


def test_a_new_host_process_appends_with_the_next_free_key(host, tmp_path):
    spinwright, _, _ = host
    spinwright.table_at("C", "T")
    spinwright.save_balance([0])
    spinwright.save_data(["05/03/2026", "C", "Vantorix", 1, 100, 10, 100, "Tied", "0:00:00"])
    again = load_stand_in("standin_spinwright_again", "Spinwright.py")
    again.OUTPUT_DIR = tmp_path
    again.table_at("C", "U")
    again.save_balance([0])
    again.save_data(["05/03/2026", "C", "Vantorix", 1, 100, 10, 100, "Tied", "0:00:00"])
    with open(tmp_path / "records" / "sessions.csv", newline="") as f:
        assert [(row["session"], row["table"]) for row in csv.DictReader(f)] == [
            ("1", "T"),
            ("2", "U"),
        ]


def drawn(figure):
    """What a person reads off the chart: titles, axis labels, the horizontal lines
    in view by their legend labels and those named as beyond it, the final marker,
    the la partage marks, the stake not laid, and the balance axis's range."""
    balance, stake = figure.axes
    legend = [text.get_text() for text in balance.get_legend().get_texts()]
    return {
        "title": figure.get_suptitle(),
        "subtitle": balance.get_title(),
        "labels": (stake.get_xlabel(), balance.get_ylabel(), stake.get_ylabel()),
        "lines": {
            line.get_label().split(" ")[0]: line.get_ydata()[0]
            for line in balance.get_lines()
            if len(set(line.get_ydata())) == 1 and line.get_linestyle() == "--"
        },
        "beyond": [label for label in legend if label.endswith("this view")],
        "final": [
            (list(line.get_xdata()), list(line.get_ydata()))
            for line in balance.get_lines()
            if line.get_label().startswith("final")
        ],
        "refunds": [
            list(line.get_xdata())
            for line in balance.get_lines()
            if "la partage" in line.get_label()
        ],
        "not laid": [
            (bar.get_x() + bar.get_width() / 2, bar.get_height(), container.get_label())
            for container in stake.containers
            if container.get_label().startswith("next stake")
            for bar in container
        ],
        "view": balance.get_ylim(),
        "x ticks": [t for t in stake.get_xticks() if t == int(t)] != [],
    }


def test_the_chart_names_the_strategy_and_table_and_marks_the_limits(host):
    _, graph, _ = host
    figure = graph.balance_figure(
        [(0, 100), (1, 97), (2, 105.0)],
        100,
        strategy="Vantorix",
        stakes=[3, 6, 0],
        table="French Roulette",
        casino="C",
        session=4,
        result="Won",
        goal=5,
        max_loss=10,
        half_bet_limit=10,
    )
    seen = drawn(figure)
    assert seen["title"] == "Vantorix on French Roulette"
    assert seen["subtitle"] == "C · session 4 · 2 spins settled · result: Won"
    assert seen["labels"] == ("spin", "balance", "stake")
    assert seen["lines"] == {"start": 100.0, "goal": 105.0, "loss": 90.0}
    assert seen["beyond"] == [] and seen["not laid"] == [] and seen["refunds"] == []
    assert seen["final"] == [([2], [105.0])]
    assert seen["x ticks"]


# A session whose last spin lost the half at a stake of 24: the stake the stop
# rules turned down is 48, drawn where it would have gone; a zero refunded at spin 2.
LAST_LOST = [(0, 100), (1, 104), (2, 103), (3, 110), (4, 86)]
LAST_STAKES = [3, 3, 6, 24, 0]


FAR_FLOOR = "loss floor -800.00 (−900.00):\nbelow this view"


@pytest.mark.parametrize(
    "result,max_loss,half_bet_limit,not_laid,view_reaches,beyond",
    [
        ("Lost", 30, 3000, "48.00 (it would have gone below the loss floor)", 38, []),
        ("Table Limit", 900, 30, "48.00 (its half bet 32.00 is above 30.00)", 86, [FAR_FLOOR]),
        ("Table Limit", 900, 32, None, 86, [FAR_FLOOR]),  # a half bet of 32 is within it
        ("Won", 20, 3000, None, 86, []),
    ],
)
def test_the_chart_shows_the_stake_that_ended_its_session(
    host, result, max_loss, half_bet_limit, not_laid, view_reaches, beyond
):
    _, graph, _ = host
    refused = graph.refused_stake(LAST_LOST, LAST_STAKES, result, 100, max_loss, half_bet_limit)
    seen = drawn(
        graph.balance_figure(
            LAST_LOST,
            100,
            strategy="Vantorix",
            stakes=LAST_STAKES,
            result=result,
            goal=20,
            max_loss=max_loss,
            half_bet_limit=half_bet_limit,
            refused=refused,
            refunds=[2],
        )
    )
    if not_laid is None:
        assert refused is None and seen["not laid"] == []
    else:
        assert seen["not laid"] == [(4.5, 48.0, f"next stake, not laid: {not_laid}")]
    low, high = seen["view"]
    assert low <= view_reaches and high >= 120  # the goal stays in view
    # The path (with where the stake not laid would have left it) fills at least
    # half of the view, its margins aside; a floor 900 below is named instead.
    assert (110 - view_reaches) / (high - low) >= 0.5 / 1.12
    assert seen["beyond"] == beyond
    assert seen["refunds"] == [[2]]


@pytest.mark.parametrize(
    "points,stakes,result,expected",
    [
        (LAST_LOST, LAST_STAKES, "Lost", ("loss", 48.0)),
        # A la partage zero loses two thirds of the stake: still a lost half.
        ([(0, 100), (1, 76)], [36, 0], "Lost", ("loss", 72.0)),
        # After a won half the next stake follows rules the window is not told.
        ([(0, 100), (1, 80), (2, 88)], [20, 6, 0], "Lost", None),
        (LAST_LOST, LAST_STAKES, "Tied", ("table", 48.0)),
        ([(0, 100)], [0], "Lost", None),  # no spin played
        # A doubled stake that would still fit above the floor cannot be what ended it.
        ([(0, 100), (1, 97)], [3, 0], "Lost", None),
    ],
)
def test_the_refused_stake_is_the_doubled_one_after_a_lost_half(
    host, points, stakes, result, expected
):
    _, graph, _ = host
    assert graph.refused_stake(points, stakes, result, 100, 30, 30) == expected


def test_the_window_saves_its_chart_under_the_session_key(host, vx, monkeypatch):
    spinwright, graph, VirtualClock = host
    spinwright.open_table("C", "French Roulette", clock=VirtualClock(start=0), goal=5, max_loss=30)
    window = graph.LiveGraph("Live Stats", "Vantorix", "icon.ico", 100)
    window.update_graph("Vantorix", [0], [100], 0)
    window.update_graph("Vantorix", [0, 1], [100, 97], 3)
    window.update_graph("Vantorix", [0, 1, 2], [100, 97, 105.0], 0)
    with pytest.raises(ValueError):
        window.update_graph("Vantorix", [0, 1], [100], 0)
    spinwright.save_balance([0, 1, 2])
    spinwright.save_data(["05/03/2026", "C", "Vantorix", 1, 100, 5, 105.0, "Won", "0:01:00"])
    path = window.run()
    assert path.name == "session-0001-Vantorix-French_Roulette.png"
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert struct.unpack(">II", data[16:24]) == (1000, 600)
    seen = drawn(window.chart())
    assert seen["subtitle"] == "C · session 1 · 2 spins settled · result: Won"
    assert seen["lines"] == {"start": 100.0, "goal": 105.0}
    assert seen["beyond"] == ["loss floor 70.00 (−30.00):\nbelow this view"]


SETTINGS = [
    # table, seed, base unit, balance, goal, loss limit, choices, limits
    ("Lightning Roulette", 0, 1, 1000, 100, 500, ["low", "No", "Conservative"], None),
    ("French Roulette", 3, 1, 100, 50, 30, ["high", "Yes", "Conservative"], None),
    (
        "Low Limit Roulette",
        11,
        1,
        1000,
        100,
        900,
        ["FTW", "", "Aggressive"],
        [2, 4, 6, 8, 12, 15, 30],
    ),
    ("French Roulette", 5, 0.5, 200, 40, 100, ["FTW", "", "Conservative"], None),
    ("La Partage Roulette", 8, 0.2, 50, 10, 25, ["low", "Yes", "Normal"], None),
    ("Lightning Roulette", 21, 2, 500, 60, 200, ["high", "No", "Conservative"], None),
]


@pytest.mark.parametrize("setting", SETTINGS)
def test_live_sessions_on_the_table_keep_the_same_books(vx, host, monkeypatch, setting):
    spinwright, graph, VirtualClock = host
    name, seed, base_unit, balance, goal, max_loss, choices, limits = setting
    clock = VirtualClock(start=1_750_000_000)
    table = spinwright.open_table(
        "C", name, balance=balance, seed=seed, clock=clock, limits=limits, light_seconds=5
    )
    monkeypatch.setattr(vx, "Spinwright", spinwright)
    monkeypatch.setattr(vx, "Live_Graph", graph)
    monkeypatch.setattr(vx, "time", clock)
    vx.Vantorix_Strategy(
        "C", name, "EUR", base_unit, balance, goal, max_loss, choices, "me@mail.test", "v", True
    )
    spins, balances = spinwright.saved_lists
    assert table.refused == []
    # A session that the half bet's limit stopped asked for the limits twice at the end.
    assert table.limit_questions == (2 if spinwright.last_record[7] == "Table Limit" else 0)
    assert len(table.spins) == spins[-1]  # every laid stake settled once, no more
    assert [round(b * 100) for b in balances[1:]] == [s["ledger"] for s in table.spins]
    assert round(spinwright.last_record[6] * 100) == table.ledger
    assert graph.windows[-1].chart_path.exists()
    # The chart marks every zero the table refunded, and a session that a stop
    # rule ended after a lost half shows the doubled stake it did not lay.
    seen = drawn(graph.windows[-1].chart())
    zeros = [i + 1 for i, spin in enumerate(table.spins) if spin["number"] == 0]
    assert seen["refunds"] == ([zeros] if table.la_partage and zeros else [])
    last = table.spins[-1] if table.spins else None
    if (
        spinwright.last_record[7] in ("Lost", "Table Limit")
        and last
        and last["paid"] < last["laid"]
    ):
        assert [height for _, height, _ in seen["not laid"]] == [2 * last["laid"] / 100]
    else:
        assert seen["not laid"] == []
    assert spinwright.spoken and table.muted
    with open(spinwright.records_dir() / "sessions.csv", newline="") as f:
        (row,) = csv.DictReader(f)
    assert (row["session"], row["table"], row["result"]) == ("1", name, spinwright.last_record[7])


@pytest.mark.parametrize(
    "figures,questions",
    [
        ((1, 100, 0, 50), 0),  # no room to win: the goal rule stops it
        ((1, 100, 10, 2), 1),  # no room for the first stake: only the label asks
        ((100, 1000, 100, 900), 2),  # the half bet of 200 is above the limit
    ],
)
def test_the_table_tells_which_rule_ended_a_session_that_played_no_spin(
    vx, host, monkeypatch, figures, questions
):
    spinwright, graph, VirtualClock = host
    table = spinwright.open_table(
        "C", "T", clock=VirtualClock(start=0), limits=[100, 100, 100, 100, 100, 100, 100]
    )
    monkeypatch.setattr(vx, "Spinwright", spinwright)
    monkeypatch.setattr(vx, "time", VirtualClock(start=0))
    vx.Vantorix_Strategy(
        "C", "T", "EUR", *figures, ["low", "No", "Conservative"], "me@mail.test", "v", False
    )
    assert table.spins == [] and table.limit_questions == questions


def test_the_main_job_tells_each_session_and_starts_its_records_afresh(tmp_path):
    (tmp_path / "records").mkdir()
    (tmp_path / "records" / "sessions.csv").write_text("left by an earlier run\n")
    (tmp_path / "kept.txt").write_text("not the demo's")
    done = run_fresh(
        """
        import live_demo
        for _ in range(2):
            live_demo.run_live_demo("Stand-in Casino", "Lightning Roulette", "EUR", 1, 1000,
                                    100, 500)
    """,
        path=(HOST, DEMO),
        env={"SPINWRIGHT_OUTPUT_DIR": str(tmp_path)},
    )
    assert done.returncode == 0, done.stderr
    runs = done.stdout.split("The stand-in host writes into")[1:]
    assert len(runs) == 2
    out = runs[1]
    assert "Live sessions ended Won, Lost, Table Limit" in out
    assert out.count(": they agree") == 3
    assert [line.split(":")[0].strip() for line in out.splitlines() if "stopped by" in line] == [
        "stopped by the goal",
        "stopped by the loss limit",
        "stopped by the table limit",
    ]
    # A switch of halves is told with the bet it moved, after the new high that made it.
    spins = [line for line in out.splitlines() if line.lstrip().startswith("spin ")]
    switched = [(a, b) for a, b in zip(spins, spins[1:]) if "halves switched" in b]
    assert switched
    for before, line in switched:
        high = re.search(r"the last spin's new high of ([\d.]+)\)", line)[1]
        assert before.endswith(f"balance {high} EUR")
        assert line.index("halves switched") < line.index("): ")
    # The demo's own amounts are money: two decimals, whatever type the module kept.
    amounts = re.findall(r"(?:balance|stake|paid|holds|reports|start) (-?\d[\d.]*)", out)
    assert amounts and all(re.fullmatch(r"-?\d+\.\d\d", a) for a in amounts)
    # The virtual duration the host formatted and the seconds beside it are the same.
    for shown, seconds in re.findall(r"lasted (\d+:\d\d:\d\d) \((\d+) s\)", out):
        h, m, s = map(int, shown.split(":"))
        assert h * 3600 + m * 60 + s == int(seconds)
    # The second run replaced the first run's files, and never touched others.
    with open(tmp_path / "records" / "sessions.csv", newline="") as f:
        assert [row["session"] for row in csv.DictReader(f)] == ["1", "2", "3"]
    assert len(list((tmp_path / "outbox").glob("*.eml"))) == 3
    assert len(list((tmp_path / "charts").glob("session-000[123]-*.png"))) == 3
    assert (tmp_path / "kept.txt").exists()
    assert (tmp_path / "appdata" / "Brisklot_Roulette" / "form_data.txt").stat().st_size == 0
    # The chance of the goal along each session, replayed by the rules of its table:
    # from the session's own exact chance at the start to the end it met.
    told = re.findall(
        r"chance of the goal from each point, as the rules replay the session: ([\d.]+)% at "
        r"the start; along the way lowest ([\d.]+)% after spin \d+ \(balance [\d.]+\), "
        r"highest ([\d.]+)% after spin \d+ \(balance [\d.]+\); ([\d.]+)% at the end",
        out,
    )
    starts = [
        va.exact(1, 1000, 100, 500, max_half_bet=3000),
        va.exact(1, 100, 50, 30, la_partage=True, max_half_bet=3000),
        va.exact(1, 1000, 100, 900, mode="Aggressive", max_half_bet=30),
    ]
    assert [(start, end) for start, _, _, end in told] == [
        (f"{100 * exact.p_goal:.2f}", end)
        for exact, end in zip(starts, ("100.00", "0.00", "0.00"), strict=True)
    ]
    assert all(float(low) <= float(high) for _, low, high, _ in told)
    # Each chart has the panel of the chance between the balance and the stakes.
    for chart in (tmp_path / "charts").glob("session-000[123]-*.png"):
        assert struct.unpack(">II", chart.read_bytes()[16:24]) == (1000, 800)


def test_the_main_job_tells_the_searchs_pick_as_the_exact_pick_chances_give_it():
    done = run_fresh("import demo; demo.run_estimate_and_search()", path=(DEMO,))
    assert done.returncode == 0, done.stderr
    out = done.stdout
    picked = {
        float(unit): float(pick)
        for unit, pick in re.findall(r"base unit +([\d.]+) +[\d.]+% +picked +([\d.]+)%", out)
    }
    chosen = float(re.search(r"the best of the host's \d+ base units is ([\d.]+)", out)[1])
    told = re.search(
        r"over all seeds it picks ([\d.]+) ([\d.]+)% of the time and another unit ([\d.]+)%, "
        r"most often ([\d.]+) \(([\d.]+)%\)",
        out,
    )
    assert told, out
    # The sample unit's two figures from one seed, and why they differ.
    estimate = re.search(r"the goal is reached before the loss limit in ([\d.]+)% of 1000", out)[1]
    in_search = re.search(r"base unit +1\.00 +([\d.]+)%\n", out)[1]
    assert f"base unit 1.00 shows {in_search}% in the search and {estimate}% above" in out
    assert "use the draws left after those of 0.10, 0.20, 0.50" in out
    # Many sessions on the player's own money, as the series gives them.
    series = va.series(1, 1000, 100, 500, 20)
    assert (
        "20 sessions in a row on the player's own 1000.00 EUR, each from where the last one "
        "ended and played only while the money covers the loss limit of 500.00: ahead at the "
        f"end in {100 * series.p_ahead:.2f}% of cases, {series.expected_total:.2f} EUR in all "
        f"on average; the money runs short before the 20th session in "
        f"{100 * series.p_ruined:.2f}% of cases"
    ) in out
    unit, share, others, other, other_share = map(float, told.groups())
    assert (unit, share) == (chosen, picked[chosen])
    assert others == round(100 - picked[chosen], 1)
    assert (other, other_share) == max(
        ((u, p) for u, p in picked.items() if u != chosen), key=lambda row: row[1]
    )
