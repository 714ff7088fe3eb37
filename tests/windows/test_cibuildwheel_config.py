"""The [tool.cibuildwheel] configuration the wheels workflow builds with: the
files its test-command names, which only a Windows runner would otherwise find
missing."""

import re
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
