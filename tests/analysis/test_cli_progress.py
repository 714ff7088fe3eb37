"""The progress of a long solve as a person meets it: a bar with the time spent
and the time left at a terminal, plain lines with no carriage return into a pipe
or a file, and nothing from a solve too quick to report. Told by what is
written, never by how long anything took."""

import fcntl
import io
import os
import pty
import struct
import subprocess
import sys
import termios

import pytest

from vantorix_analysis._progress import progress

# A solve that reports its progress: 757,695 states.
REPORTING = ["--base-unit", "1", "--balance", "1000", "--goal", "1000", "--loss", "900"]
COMMAND = [sys.executable, "-m", "vantorix_analysis", *REPORTING]


class Terminal(io.StringIO):
    def isatty(self):
        return True


def told(stream, monkeypatch, fractions, what="solving"):
    monkeypatch.setattr(sys, "stderr", stream)
    with progress(what) as callback:
        for done in fractions:
            callback(done)
    return stream.getvalue()


@pytest.mark.parametrize(
    "fractions,quarters",
    [
        ([0.1 * k for k in range(1, 11)], [25, 50, 75, 100]),
        ([0.3, 1.0], [25, 100]),  # a report that jumps a quarter says the one it reached
        ([0.9, 0.95, 0.99], [75]),
        ([0.01, 0.2], []),
        ([], []),
    ],
)
def test_into_a_pipe_a_line_at_each_quarter(monkeypatch, fractions, quarters):
    written = told(io.StringIO(), monkeypatch, fractions)
    assert "\r" not in written
    lines = written.splitlines()
    assert [line.split("%")[0] for line in lines] == [f"solving: {q}" for q in quarters]
    assert all(line.endswith(" s so far") for line in lines)


def test_at_a_terminal_a_bar_that_is_cleared_at_the_end(monkeypatch):
    written = told(Terminal(), monkeypatch, [0.2, 0.5, 1.0])
    assert "solving:" in written and "100%|" in written
    assert " spent, about " in written and " left" in written
    assert written.endswith("\r")  # the line is blanked for what follows
    assert told(Terminal(), monkeypatch, []) == ""  # nothing to tell, no bar


def test_the_command_into_a_pipe_writes_no_carriage_return():
    out = subprocess.run(COMMAND, capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr
    lines = out.stderr.splitlines()
    assert "\r" not in out.stderr
    assert lines and all(line.startswith("solving: ") for line in lines), out.stderr
    assert lines[-1].startswith("solving: 100% done")
    assert out.stdout.startswith("Base unit 1, balance 1000, goal +1000, loss limit -900")


def test_the_command_at_a_terminal_draws_a_bar_on_stderr_only():
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
    child = subprocess.Popen(
        COMMAND, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=terminal
    )
    os.close(terminal)
    written = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # EIO: the child closed its end
            break
        if not chunk:
            break
        written += chunk
    os.close(controller)
    out, _ = child.communicate(timeout=300)
    assert child.returncode == 0
    text = written.decode()
    assert "\r" in text and "solving:" in text and " left" in text
    assert "% done" not in text  # the plain lines are for pipes and files
    assert b"\r" not in out and out.startswith(b"Base unit 1, balance 1000")
