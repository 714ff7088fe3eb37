"""Helpers for the installer tests. Importing the installer edits page files and it
loads once per process, so every use of it runs in a fresh interpreter."""

import importlib.util
import json
import shutil
from pathlib import Path

from conftest import run_fresh

TESTS = Path(__file__).resolve().parent
PAGE = TESTS.parent / "host" / "page"
INSTALLED = TESTS / "installed_page"  # the stand-in page as the install run must leave it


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
        path=path, env=env, cwd=cwd)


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
