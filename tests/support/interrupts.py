"""A call run in a fresh interpreter and sent SIGINT once it has started: the
interrupt is sent when the child prints the call's marker line, and the child
says whether the KeyboardInterrupt was raised by the call's native code (the
innermost entry of its traceback is the call's own) or elsewhere: before the
call began, in Python code the call ran (the callback that printed the
marker), or once the call had returned. Elsewhere, the call is started again."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import textwrap
import time

from support.paths import FAKE_HOST

# `told()` prints the marker once: a progress callback or a user object's
# method can call it from inside the call.
CHILD = """
import signal, sys, traceback, types
# A shell's background job starts with SIGINT ignored: the child hears it all the same.
signal.signal(signal.SIGINT, signal.default_int_handler)
import Vantorix
import vantorix_analysis as va

_told = False

def told(*args):
    global _told
    if not _told:
        _told = True
        print("started", flush=True)

{setup}
for attempt in range(100):
    _told = False
    try:
        {announce}
        {call}
        print("finished", flush=True)
        break
    except KeyboardInterrupt as error:
        innermost = traceback.extract_tb(error.__traceback__)[-1]
        path = innermost.filename.replace(chr(92), "/")
        if innermost.name in {entries!r} or any(part in path for part in {entries!r}):
            print("inside", flush=True)
            break
        print("outside", flush=True)
{after}
"""


class Interrupted:
    def __init__(self, answer, seconds, lines, errors=""):
        self.answer = answer  # "inside", "finished", or "no answer" past the limit
        self.seconds = seconds  # from the last SIGINT to the answer
        self.lines = lines  # what the child printed after its answer
        self.errors = errors  # the child's stderr, for a failure's message

    def __repr__(self):
        return f"{self.answer} after {self.seconds} s; stderr: {self.errors[-2000:]}"


def interrupt_once_started(
    call, entry, *, setup="", marker="started", announce=False, after="", limit=60.0, env=None
):
    """Runs `call` (a statement) after `setup`; sends SIGINT at each `marker`
    line. With announce, the child prints the marker itself just before the
    call, for a call that has no sign of its own. `entry` is the native entry
    the interrupt must come out of, or for Python code parts of the paths of
    the files it may come out of: a tuple of either."""
    code = textwrap.dedent(CHILD).format(
        setup=textwrap.dedent(setup),
        call=call,
        entries=(entry,) if isinstance(entry, str) else tuple(entry),
        announce=f"print({marker!r}, flush=True)" if announce else "pass",
        after=textwrap.dedent(after),
    )
    full_env = dict(os.environ, PYTHONPATH=str(FAKE_HOST), **(env or {}))
    errors = tempfile.TemporaryFile()
    child = subprocess.Popen(
        [sys.executable, "-c", code],
        stdout=subprocess.PIPE,
        stderr=errors,
        env=full_env,
    )
    lines = Lines(child.stdout.fileno(), time.monotonic() + limit)
    sent = None
    try:
        while (line := lines.next()) is not None:
            if line == marker:
                sent = time.monotonic()
                child.send_signal(signal.SIGINT)
            elif line in ("inside", "finished"):
                seconds = None if sent is None else time.monotonic() - sent
                rest = []
                while (more := lines.next()) is not None:
                    rest.append(more)
                return Interrupted(line, seconds, rest)
        child.kill()
        child.wait()
        errors.seek(0)
        return Interrupted("no answer", None, [], errors.read().decode(errors="replace"))
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
        child.stdout.close()
        errors.close()


class Lines:
    """The lines a pipe gives, read as they come, until its end or a deadline."""

    def __init__(self, fd, deadline):
        self.fd, self.deadline, self.pending = fd, deadline, b""

    def next(self):
        while b"\n" not in self.pending:
            left = self.deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(0.0, left))
            if not ready:
                return None
            chunk = os.read(self.fd, 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()
