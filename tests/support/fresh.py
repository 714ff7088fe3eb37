"""A runner for checks that need a new interpreter."""

import os
import subprocess
import sys
import textwrap

from support.paths import FAKE_HOST


def run_fresh(code, *, path=(FAKE_HOST,), env=None, cwd=None):
    """Runs `code` in a new interpreter with `path` first on sys.path."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = os.pathsep.join(str(p) for p in path)
    if env:
        full_env.update(env)
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        env=full_env,
        cwd=cwd,
        timeout=300,
    )
