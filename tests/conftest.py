"""Shared fixtures: Vantorix imported against the tests' own host modules, and a
runner for checks that need a fresh interpreter."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parent
FAKE_HOST = TESTS / "fake_host"
sys.path.insert(0, str(FAKE_HOST))

import Vantorix  # noqa: E402  (needs the fake host on the path)


@pytest.fixture(scope="session")
def vx():
    """The module, loaded once per process as the host loads it."""
    return Vantorix


def run_fresh(code, *, path=(FAKE_HOST,), env=None, cwd=None):
    """Runs `code` in a new interpreter with `path` first on sys.path."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = os.pathsep.join(str(p) for p in path)
    if env:
        full_env.update(env)
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True, text=True, env=full_env, cwd=cwd, timeout=300,
    )
