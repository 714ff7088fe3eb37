"""The [tool.cibuildwheel] configuration the wheels workflow builds with: the
files its test-command names, and a collection that needs no more than its
test-requires, which only a Windows runner would otherwise find missing."""

import os
import re
import shlex
import subprocess
import sys
import tomllib

from support.paths import ROOT

CONFIG = tomllib.loads((ROOT / "pyproject.toml").read_text())["tool"]["cibuildwheel"]


def configured_test_commands():
    """Every test-command of the configuration, the platforms' own included."""
    found = []
    for table in [CONFIG] + [v for v in CONFIG.values() if isinstance(v, dict)]:
        command = table.get("test-command")
        if command:
            found += command if isinstance(command, list) else [command]
    return found


def test_the_test_command_names_files_that_exist():
    commands = configured_test_commands()
    assert commands, "no test-command: the wheels would be built and never tested"
    # {project} and {package} are both the repository's root here.
    paths = [p for c in commands for p in re.findall(r"\{(?:project|package)\}/(\S+)", c)]
    assert paths
    assert [p for p in paths if not (ROOT / p).exists()] == []


def test_the_test_command_collects_without_the_documentations_tools(tmp_path):
    # cibuildwheel installs only test-requires: the repository's conftest.py must
    # not reach for Sybil when the command names test files alone.
    (tmp_path / "sybil.py").write_text("raise ImportError('not installed beside the wheel')\n")
    for command in configured_test_commands():
        command = command.replace("{project}", str(ROOT)).replace("{package}", str(ROOT))
        words = shlex.split(command)
        assert words[:3] == ["python", "-m", "pytest"]
        done = subprocess.run(
            [sys.executable, *words[1:], "--collect-only"],
            cwd=tmp_path,
            env=dict(os.environ, PYTHONPATH=str(tmp_path)),
            capture_output=True,
            text=True,
            timeout=300,
        )
        assert done.returncode == 0, done.stdout + done.stderr


def test_the_wheels_are_published_only_from_a_tag_by_trusted_publishing():
    # No token is stored: PyPI trusts this workflow's own identity (id-token), and
    # only a tagged push gets that far.
    workflow = (ROOT / ".github" / "workflows" / "wheels.yml").read_text()
    publish = workflow[workflow.index("\n  publish:") :]
    assert "if: startsWith(github.ref, 'refs/tags/v')" in publish
    assert "needs: [wheels, sdist]" in publish
    assert "id-token: write" in publish and "pypa/gh-action-pypi-publish" in publish
    assert "secrets." not in workflow and "password" not in workflow
