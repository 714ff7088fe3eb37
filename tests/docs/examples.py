"""The examples of README.md and docs/ as tests, found by Sybil (the conftest.py
at the top of the repository hands it the Markdown files). A block's language
says how it runs:

- python: doctests in the suite's own interpreter, one namespace a page, in order.
- pycon: each block a doctest in a fresh interpreter started from the
  repository's folder, for the host's modules, which load once a process.
- console: each `$ python ...` command run, and what it prints compared with
  the lines below it: standard output, and standard error too when the command
  fails (its `error: ...` line, as a terminal shows it). The commands of a page
  run in a folder of its own, so the files they write land there; a script
  named by a relative path is the repository's.
- powershell: Windows commands, which cannot run here; each
  `py -3.12 -m vantorix_analysis ...` among them, with `py -3.12` read as
  `python`, must be a command that a console block runs.

Output is compared as doctest compares it, with ELLIPSIS: `...` stands for
what varies, such as a time. Spaces at the ends of lines are not compared.
"""

import doctest
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from functools import cache
from pathlib import Path

from sybil import Example, Sybil
from sybil.parsers.myst import CodeBlockParser, PythonCodeBlockParser

from support.paths import ROOT

PATTERNS = ("README.md", "docs/*.md")
FLAGS = doctest.ELLIPSIS
# The longest any one command may take before it counts as hung.
HUNG = 300
WINDOWS_PYTHON = ("py", "-3.12")


@dataclass(frozen=True)
class Command:
    line: int  # within the block, from 1
    text: str  # as typed after "$ ", continuation lines joined
    want: str  # the lines printed below it


def console_commands(source: str) -> list[Command]:
    """The commands of a console block: a line starting with "$ " is typed, one
    ending in a backslash goes on on the next line, and the lines up to the
    next command are what it prints."""
    lines = source.splitlines()
    commands: list[Command] = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            raise ValueError(f"line {i + 1} of a console block is output with no command above it")
        start, text = i + 1, lines[i][2:]
        while text.endswith("\\"):
            i += 1
            text = text[:-1].rstrip() + " " + lines[i].strip()
        i += 1
        want = []
        while i < len(lines) and not lines[i].startswith("$ "):
            want.append(lines[i])
            i += 1
        commands.append(Command(start, text, "\n".join(want)))
    return commands


def tidy(text: str) -> str:
    """Text as compared: no spaces at the ends of lines, no blank lines at the end."""
    lines = [line.rstrip() for line in text.splitlines()]
    while lines and not lines[-1]:
        lines.pop()
    return "".join(line + "\n" for line in lines)


def compared(what: str, want: str, got: str) -> str | None:
    """None when `got` is what the example shows, else what differs."""
    want, got = tidy(want), tidy(got)
    checker = doctest.OutputChecker()
    if checker.check_output(want, got, FLAGS):
        return None
    return what + checker.output_difference(doctest.Example(what, want), got, FLAGS)


def folder_of(example: Example) -> Path:
    """The page's own folder for the files its commands write."""
    namespace = example.namespace
    if "_console_folder" not in namespace:
        namespace["_console_folder"] = Path(tempfile.mkdtemp(prefix="vantorix-docs-"))
    return namespace["_console_folder"]


def teardown(namespace: dict) -> None:
    folder = namespace.pop("_console_folder", None)
    if folder is not None:
        shutil.rmtree(folder, ignore_errors=True)


def run_command(command: Command, folder: Path) -> str | None:
    words = shlex.split(command.text)
    if words[0] != "python":
        return f"$ {command.text}\nonly python commands run here: write it as python ..."
    words[0] = sys.executable
    if len(words) > 1 and not words[1].startswith("-") and (ROOT / words[1]).is_file():
        words[1] = str(ROOT / words[1])
    # The stand-in host's files go with the page's, not into the repository.
    env = dict(os.environ, SPINWRIGHT_OUTPUT_DIR=str(folder / "out" / "host"))
    done = subprocess.run(
        words,
        cwd=folder,
        env=env,
        stdin=subprocess.DEVNULL,
        capture_output=True,
        text=True,
        timeout=HUNG,
    )
    got = done.stdout + (done.stderr if done.returncode else "")
    return compared(f"$ {command.text}\n(exit status {done.returncode})\n", command.want, got)


def evaluate_console(example: Example) -> str | None:
    folder = folder_of(example)
    try:
        commands = console_commands(example.parsed)
    except ValueError as error:
        return str(error)
    for command in commands:
        failed = run_command(command, folder)
        if failed:
            return f"line {example.line + command.line} of the page:\n{failed}"
    return None


def evaluate_pycon(example: Example) -> str | None:
    with tempfile.TemporaryDirectory(prefix="vantorix-docs-") as folder:
        session = Path(folder, "session.txt")
        session.write_text(example.parsed)
        env = dict(os.environ, SPINWRIGHT_OUTPUT_DIR=str(Path(folder, "host")))
        done = subprocess.run(
            [sys.executable, "-m", "doctest", "-o", "ELLIPSIS", str(session)],
            cwd=ROOT,
            env=env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=HUNG,
        )
    if done.returncode:
        return f"the session, run in a fresh interpreter, printed otherwise:\n{done.stdout}{done.stderr}"
    return None


def powershell_commands(source: str) -> list[str]:
    """The commands of a PowerShell block, a line ending in a backtick joined to the next."""
    commands, text = [], ""
    for line in source.splitlines():
        text += line.strip()
        if text.endswith("`"):
            text = text[:-1].rstrip() + " "
            continue
        if text and not text.startswith("#"):
            commands.append(text)
        text = ""
    return commands


def pages() -> list[Path]:
    return sorted(
        path for pattern in PATTERNS for path in ROOT.glob(pattern) if SYBIL.should_parse(path)
    )


@cache
def tested_commands() -> frozenset[tuple[str, ...]]:
    """Every command that a console block of README.md or docs/ runs, as its words."""
    found = set()
    for page in pages():
        for example in CONSOLE_ONLY.parse(page).examples():
            for command in console_commands(example.parsed):
                found.add(tuple(shlex.split(command.text)))
    return frozenset(found)


def evaluate_powershell(example: Example) -> str | None:
    untested = []
    for command in powershell_commands(example.parsed):
        if not command.startswith("py "):
            continue
        words = shlex.split(command, comments=True)
        if tuple(words[:2]) != WINDOWS_PYTHON or words[2:4] != ["-m", "vantorix_analysis"]:
            continue
        if ("python", *words[2:]) not in tested_commands():
            untested.append(command)
    if untested:
        return (
            "no console block of README.md or docs/ runs these commands, read with python "
            "for py -3.12; show each one there too, with its output:\n  " + "\n  ".join(untested)
        )
    return None


CONSOLE = CodeBlockParser(language="console", evaluator=evaluate_console)
SYBIL = Sybil(
    parsers=[
        PythonCodeBlockParser(doctest_optionflags=FLAGS),
        CodeBlockParser(language="pycon", evaluator=evaluate_pycon),
        CONSOLE,
        CodeBlockParser(language="powershell", evaluator=evaluate_powershell),
    ],
    path=str(ROOT),
    patterns=PATTERNS,
    teardown=teardown,
)
CONSOLE_ONLY = Sybil(parsers=[CONSOLE], path=str(ROOT), patterns=PATTERNS)

collect = SYBIL.pytest()
