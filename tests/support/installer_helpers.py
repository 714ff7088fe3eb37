"""Helpers for the installer tests. Importing the installer edits page files and it
loads once per process, so every use of it runs in a fresh interpreter."""

import importlib.util
import json
import os
import select
import shutil
import subprocess
import sys
from pathlib import Path

from support.fresh import run_fresh
from support.paths import HOST, TESTS

PAGE = HOST / "page"
INSTALLED = (
    TESTS / "installer" / "installed_page"
)  # the stand-in page as the install run must leave it


def module_file():
    """The installer's shared library (found, not loaded)."""
    return Path(importlib.util.find_spec("Add_strategy_Vantorix").origin)


def copy_page(dest):
    dest.mkdir(parents=True, exist_ok=True)
    for name in ("index.html", "scripts.js"):
        shutil.copyfile(PAGE / name, dest / name)
    return dest


def run_installer(base, code="", *, path=(), env=None, cwd=None):
    """Imports the installer with sys._MEIPASS = base (unless base is None), then
    runs `code` with the module bound as `installer`."""
    meipass = "" if base is None else f"sys._MEIPASS = {str(base)!r}"
    return run_fresh(
        f"import sys\n{meipass}\nimport Add_strategy_Vantorix as installer\n{code}",
        path=path,
        env=env,
        cwd=cwd,
    )


def call_operation(tmp_path, operation, *args, env=None, **kwargs):
    """Calls one insertion operation with cwd = tmp_path. Returns (outcome,
    printed): outcome is the repr of the result, or "Name: text" of what it raised."""
    code = f"""
import contextlib, io, json
printed = io.StringIO()
try:
    with contextlib.redirect_stdout(printed):
        outcome = repr(getattr(installer, {operation!r})(*{args!r}, **{kwargs!r}))
except BaseException as error:
    outcome = f"{{type(error).__name__}}: {{error}}"
print(json.dumps([outcome, printed.getvalue()]))
"""
    # A base folder that does not exist: the run at import touches none of the
    # test's files (its error lines come before the answer).
    done = run_installer(tmp_path / "no such folder", code, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    outcome, printed = json.loads(done.stdout.splitlines()[-1])
    return outcome, printed


# Source of a path given through __fspath__ alone, for the worker interpreters.
PATH_LIKE = """
class PathLike:
    def __init__(self, path):
        self.path = path
    def __fspath__(self):
        return self.path
"""

# A fresh interpreter that has imported the installer (against a folder with no
# page, so the run at import touches nothing) and then answers calls: each request
# is an operation's name and the source of its arguments, evaluated there with
# Decimal, Text (a str subclass) and PathLike in reach.
WORKER = (
    """
import contextlib, io, json, sys
from decimal import Decimal
sys._MEIPASS = "no such folder"
with contextlib.redirect_stdout(io.StringIO()):
    import Add_strategy_Vantorix as installer

class Text(str):
    pass
"""
    + PATH_LIKE
    + """
answers = sys.stdout
for request in sys.stdin:
    operation, arguments = json.loads(request)
    printed = io.StringIO()
    try:
        with contextlib.redirect_stdout(printed):
            outcome = repr(eval(f"installer.{operation}({arguments})"))
    except BaseException as error:
        outcome = f"{type(error).__name__}: {error}"
    answers.write(json.dumps([outcome, printed.getvalue()]) + "\\n")
    answers.flush()
"""
)


class InstallerWorker:
    """Many calls of the operations in one interpreter, with cwd = folder."""

    def __init__(self, folder, env=None, timeout=60):
        full_env = dict(os.environ, PYTHONPATH="", **(env or {}))
        self.folder = folder
        self.timeout = timeout
        self.process = subprocess.Popen(
            [sys.executable, "-c", WORKER],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            cwd=folder,
            env=full_env,
        )

    def call(self, operation, arguments):
        """(outcome, printed): outcome is the repr of the result, or "Name: text"
        of what the call raised."""
        if self.process.poll() is not None:
            raise AssertionError("the worker ended at an earlier call")
        self.process.stdin.write(json.dumps([operation, arguments]) + "\n")
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], self.timeout)
        answer = self.process.stdout.readline() if ready else ""
        if not answer:
            self.process.kill()
            _, errors = self.process.communicate()
            raise AssertionError(
                f"no answer to {operation}({arguments}) (exit {self.process.returncode}): {errors}"
            )
        outcome, printed = json.loads(answer)
        return outcome, printed

    def close(self):
        _, errors = self.process.communicate(timeout=self.timeout)  # closes the pipes
        assert self.process.returncode == 0, errors
