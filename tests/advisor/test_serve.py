"""Starting and stopping the advisor as a player does: `python -m
vantorix_analysis serve` and `vantorix-advisor`, on this machine's loopback
unless told otherwise, stopped by Ctrl-C with one line and status 130."""

import importlib.metadata
import io
import os
import signal
import socket
import subprocess
import sys
import threading
import urllib.request
from pathlib import Path

import pytest

from advisor.served import LONG, PATIENCE, Served, until
from vantorix_analysis import advisor as entry


def test_it_serves_on_loopback_and_ctrl_c_stops_it_with_one_line():
    served = Served()
    assert served.first_line.startswith("Vantorix advisor at http://127.0.0.1:")
    with urllib.request.urlopen(served.url, timeout=PATIENCE) as response:
        assert response.status == 200 and b"Vantorix advisor" in response.read()
    status, err = served.stop()
    assert status == 130 and err == "stopped\n"


def test_ctrl_c_during_a_long_solve_stops_the_solve_too():
    served = Served("--state-cap", str(10**10))
    threading.Thread(target=lambda: served.post("frontier", LONG), daemon=True).start()
    until(
        lambda: any(j["progress_calls"] and j["state"] == "running" for j in served.jobs()),
        "the long frontier solving",
    )
    status, err = served.stop()
    assert status == 130 and err == "stopped\n"


def test_the_console_script_is_the_same_command():
    script = Path(sys.executable).with_name("vantorix-advisor")
    out = subprocess.run([script, "--help"], capture_output=True, text=True, check=True)
    assert "--no-browser" in out.stdout and "--host" in out.stdout and "--port" in out.stdout
    module = subprocess.run(
        [sys.executable, "-m", "vantorix_analysis", "serve", "--help"],
        capture_output=True,
        text=True,
        check=True,
    )
    assert module.stdout.split("options:")[1] == out.stdout.split("options:")[1]


def test_without_the_extra_serve_says_in_one_line_what_to_install():
    # The extra's packages made unimportable, as in an install without it.
    blocked = "import sys; [sys.modules.__setitem__(m, None) for m in ('starlette', 'uvicorn')]"
    code = f"{blocked}; from vantorix_analysis.__main__ import main; sys.exit(main(['serve']))"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.returncode == 1 and out.stdout == ""
    lines = out.stderr.splitlines()
    assert len(lines) == 1
    assert lines[0].startswith(
        'error: serve needs the advisor extra: pip install "vantorix[advisor]"'
    )
    # The missing packages are named as pyproject.toml gives them, from the metadata.
    requires = importlib.metadata.requires("vantorix")
    for name in ("starlette", "uvicorn"):
        (requirement,) = [r.split(";")[0].strip() for r in requires if r.startswith(name)]
        assert f'"{requirement}"' in lines[0]


@pytest.mark.parametrize(
    "host, warned",
    [
        ("127.0.0.1", False),
        ("localhost", False),
        ("::1", False),
        ("127.0.0.2", False),
        ("0.0.0.0", True),
        ("192.0.2.7", True),
        ("::", True),
    ],
)
def test_an_address_other_than_loopback_is_warned_of_in_one_line(host, warned):
    stream = io.StringIO()
    entry.warn_if_exposed(host, stream)
    text = stream.getvalue()
    assert (text.count("\n") == 1 and text.startswith(f"warning: listening on {host}")) == warned
    assert warned or text == ""


@pytest.mark.parametrize(
    "args, said",
    [
        (["--port", "70000"], "is not a port"),
        (["--state-cap", "0"], "is not a positive whole number"),
        (["--colour"], "unrecognized arguments"),
    ],
)
def test_a_bad_option_is_refused_in_one_line(args, said):
    out = subprocess.run(
        [sys.executable, "-m", "vantorix_analysis", "serve", *args], capture_output=True, text=True
    )
    assert out.returncode == 2 and len(out.stderr.splitlines()) == 1 and said in out.stderr


def test_a_port_in_use_is_refused_in_one_line():
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        out = subprocess.run(
            [
                sys.executable,
                "-m",
                "vantorix_analysis",
                "serve",
                "--port",
                str(port),
                "--no-browser",
            ],
            capture_output=True,
            text=True,
            env=dict(os.environ),
        )
    assert out.returncode == 1 and len(out.stderr.splitlines()) == 1
    assert out.stderr.startswith(f"error: cannot listen on 127.0.0.1 port {port}")


def test_the_default_port_falls_back_to_a_free_one_when_taken():
    with socket.socket() as taken:
        taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            taken.bind(("127.0.0.1", entry.DEFAULT_PORT))
        except OSError:
            pytest.skip("the default port is in use already")
        taken.listen()
        sock = entry.bind("127.0.0.1", None)
        try:
            assert sock.getsockname()[1] not in (entry.DEFAULT_PORT, 0)
        finally:
            sock.close()


def test_it_opens_the_page_in_the_default_browser(tmp_path):
    # webbrowser runs $BROWSER with the address: this one writes it down.
    opened = tmp_path / "opened"
    browser = tmp_path / "browser"
    browser.write_text(f'#!/bin/sh\necho "$1" > "{opened}"\n')
    browser.chmod(0o755)
    process = subprocess.Popen(
        [sys.executable, "-m", "vantorix_analysis", "serve", "--port", "0"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env={**os.environ, "BROWSER": str(browser)},
    )
    try:
        url = process.stdout.readline().split(" at ")[1].split()[0]
        until(lambda: opened.exists() and opened.read_text().strip(), "the browser to be told")
        assert opened.read_text().strip() == url
    finally:
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=PATIENCE)
    assert process.returncode == 130
