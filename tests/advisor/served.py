"""The advisor as a player starts it, `python -m vantorix_analysis serve`, and
headless Chromium to use its page; callers of its API with the standard
library's HTTP client. Every wait is for a condition, never for a time."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path

import pytest

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
# Long enough for any wait on a solve here, under the sanitizers too; a guard
# against a hang, not a measure of speed.
PATIENCE = 300
# A frontier of minutes, telling its progress from its first seconds on: each
# solve holds one group of states at a time, so a cap this large costs little memory.
LONG_CAP = 10**10
LONG = {
    "base_unit": "1",
    "initial_balance": "10000",
    "goal": "100",
    "max_loss": "900",
    "goals": "500:10000:500",
    "losses": "500:10000:500",
}
# A second long grid, to replace the first.
LONG_TOO = dict(LONG, losses="1000:10000:500")

needs_browser = pytest.mark.skipif(
    not (Path(CHROMIUM).exists() and Path(CHROMEDRIVER).exists()),
    reason="needs Debian's chromium and chromium-driver (tools/system_deps.sh)",
)


class Served:
    """One advisor server in its own process, on a free loopback port."""

    def __init__(self, *args):
        self.process = subprocess.Popen(
            [
                sys.executable,
                "-m",
                "vantorix_analysis",
                "serve",
                "--port",
                "0",
                "--no-browser",
                *args,
            ],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.first_line = self.process.stdout.readline()
        match = re.search(r"http://\S+/", self.first_line)
        if match is None:
            self.process.kill()
            _, err = self.process.communicate()
            raise RuntimeError(f"the advisor did not start: {self.first_line!r} {err!r}")
        self.url = match.group(0)

    def post(self, figure, params, *, client=None, content_type="application/json", raw=None):
        """(status, the answer's JSON) of POST /api/<figure>."""
        body = dict(params)
        if client is not None:
            body["client"] = client
        data = raw if raw is not None else json.dumps(body).encode()
        request = urllib.request.Request(
            self.url + f"api/{figure}", data=data, headers={"Content-Type": content_type}
        )
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE) as response:
                return response.status, json.loads(response.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null")

    def jobs(self):
        with urllib.request.urlopen(self.url + "api/jobs", timeout=PATIENCE) as response:
            return json.loads(response.read())["jobs"]

    def job(self, **match):
        """The newest job of the record with these fields, or None."""
        found = [j for j in self.jobs() if all(j.get(k) == v for k, v in match.items())]
        return found[-1] if found else None

    def stop(self):
        """Ctrl-C, as a player stops it: (status, standard error)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            _, err = self.process.communicate(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, err = self.process.communicate()
        return self.process.returncode, err


def until(condition, what, patience=PATIENCE):
    """Polls condition() until it gives a true value, which it returns."""
    deadline = time.monotonic() + patience
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.02)


def make_driver():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in (
        "--headless=new",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        "--window-size=1440,900",
        # Background tabs keep their timers: two tabs type at once.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
    ):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The browser gets none of a sanitizer run's preloads.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    return webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER, env=env), options=options)
