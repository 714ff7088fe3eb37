"""The advisor's server, from a request to its figures, at (1, 1000, 100, 900):
the single-session figures with plans and exposure, the 20 x 20 frontier, and
20 sessions on a bankroll of 1000 (the series and the bankroll for 1%), each
against its target. The server runs as a player starts it (`serve`, on a free
loopback port); each figure is asked for by the API and by the page's
WebSocket, and the best of the runs is printed: the time the caller waited and
the time the server says it solved (its Server-Timing).

    .venv/bin/python bench/bench_advisor.py [--repeat N]
"""

import argparse
import itertools
import json
import re
import signal
import subprocess
import sys
import time
import urllib.request

from websockets.sync.client import connect

SETTING = {"base_unit": 1, "initial_balance": 1000, "goal": 100, "max_loss": 900}
# (what, figure, inputs beyond the setting, target in seconds)
FIGURES = [
    ("session figures, plans and exposure", "session", {}, 0.100),
    ("frontier of 20 goals x 20 loss limits", "frontier", {"goals": "", "losses": ""}, 1.0),
    ("20 sessions on a bankroll of 1000", "series", {"sessions": 20, "bankroll": 1000}, 0.200),
    ("the host's 8 base units", "units", {"units": "0.5, 1, 1.5, 2, 2.5, 3, 4, 5"}, None),
]


def by_api(url, figure, inputs):
    request = urllib.request.Request(
        f"{url}api/{figure}",
        data=json.dumps(inputs).encode(),
        headers={"Content-Type": "application/json"},
    )
    started = time.perf_counter()
    with urllib.request.urlopen(request, timeout=600) as response:
        answer = json.loads(response.read())
        waited = time.perf_counter() - started
        timing = response.headers["Server-Timing"]
    assert answer["type"] == "result", answer
    solved = float(re.search(r"dur=([0-9.]+)", timing).group(1)) / 1000
    return waited, solved, answer["data"]


REQUESTS = itertools.count(1)


def by_socket(socket, figure, inputs):
    request = next(REQUESTS)
    started = time.perf_counter()
    socket.send(json.dumps({"type": "compute", "figure": figure, "id": request, "params": inputs}))
    while True:
        message = json.loads(socket.recv(timeout=600))
        if message.get("id") == request and message["type"] != "progress":
            break
    waited = time.perf_counter() - started
    assert message["type"] == "result", message
    return waited, message["seconds"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    repeat = parser.parse_args().repeat
    server = subprocess.Popen(
        [sys.executable, "-m", "vantorix_analysis", "serve", "--port", "0", "--no-browser"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        url = re.search(r"http://\S+/", server.stdout.readline()).group(0)
        print(
            f"The advisor's server at {tuple(SETTING.values())}: the best of {repeat} requests "
            "after a first one, the caller's wait and the server's own time to the figures"
        )
        print(
            f"  {'':<40} {'target':>8} {'API s':>8} {'server s':>9} {'page s':>8} {'server s':>9}"
        )
        failed = []
        with connect(url.replace("http", "ws") + "ws", origin=url.rstrip("/")) as socket:
            socket.recv(timeout=60)  # the server's hello
            for what, figure, more, target in FIGURES:
                inputs = dict(SETTING, **more)
                by_api(url, figure, inputs)  # numpy and the page's first solve, once
                api = min(by_api(url, figure, inputs)[:2] for _ in range(repeat))
                page = min(by_socket(socket, figure, inputs) for _ in range(repeat))
                shown = f"{target:8.3f}" if target else f"{'':>8}"
                print(
                    f"  {what:<40} {shown} {api[0]:8.4f} {api[1]:9.4f} {page[0]:8.4f} {page[1]:9.4f}"
                )
                slowest = max(api[0], page[0])
                if target is not None and slowest > target:
                    failed.append(f"{what}: {slowest:.3f} s, the target is {target} s")
    finally:
        server.send_signal(signal.SIGINT)
        _, err = server.communicate(timeout=60)
        if server.returncode != 130:
            print(f"the server ended with status {server.returncode}: {err.strip()}")
    if failed:
        print("Missed targets:")
        for line in failed:
            print(f"  {line}")
        return 1
    print("Every target met.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
