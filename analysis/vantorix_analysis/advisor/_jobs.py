"""The solves the server runs, one per figure and client at a time: a newer
request for the same figure of the same client cancels the older one, and a
client that goes away cancels its own. A solve is stopped by its progress
callback raising, the one way the analysis offers; what each job did is kept
for the server's record."""

from __future__ import annotations

import itertools
import threading
import time
from collections import deque
from collections.abc import Callable, Mapping
from dataclasses import asdict, dataclass, field
from typing import Any

# Jobs remembered for the record, the newest last.
RECORD_LENGTH = 500
SHOWN = 80


class Cancelled(Exception):
    """Raised by a cancelled job's progress callback, inside the solve."""


@dataclass
class Record:
    """What a job did: `state` is queued, running, done, refused, failed or
    cancelled; `reason` why it was cancelled (replaced, asked, closed,
    shutdown); `stopped_in_solve` that its progress callback raised, so that
    the solve itself stopped."""

    job: int
    client: str
    figure: str
    request: int | None
    # What was asked, each input cut to SHOWN characters.
    inputs: dict[str, str] = field(default_factory=dict)
    state: str = "queued"
    reason: str | None = None
    progress_calls: int = 0
    last_progress: float | None = None
    stopped_in_solve: bool = False
    # time.monotonic() of the server: when the work began and ended.
    started: float | None = None
    ended: float | None = None


@dataclass
class Job:
    record: Record
    # Told each fraction done, from the solving thread.
    listener: Callable[[float], None] | None = None
    cancelled: threading.Event = field(default_factory=threading.Event)
    # Set once the job's work has ended, from whatever thread ended it.
    ended: threading.Event = field(default_factory=threading.Event)
    previous: Job | None = None
    lock: threading.Lock = field(default_factory=threading.Lock)

    def cancel(self, reason: str) -> None:
        with self.lock:
            if self.cancelled.is_set() or self.ended.is_set():
                return
            self.record.reason = reason
            self.cancelled.set()

    def progress(self, done: float) -> None:
        """The solve's progress callback: tells the listener, and stops a
        cancelled solve by raising inside it."""
        with self.lock:
            self.record.progress_calls += 1
            self.record.last_progress = float(done)
            if self.cancelled.is_set():
                self.record.stopped_in_solve = True
                raise Cancelled(self.record.reason)
        if self.listener is not None:
            self.listener(float(done))

    def check(self) -> None:
        """Between two solves of one figure: stops a cancelled job there too."""
        if self.cancelled.is_set():
            raise Cancelled(self.record.reason)

    def begin(self) -> None:
        with self.lock:
            self.record.state = "running"
            self.record.started = time.monotonic()

    def end(self, state: str) -> None:
        with self.lock:
            self.record.state = "cancelled" if self.cancelled.is_set() else state
            self.record.ended = time.monotonic()
            self.ended.set()


class Jobs:
    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.ids = itertools.count(1)
        self.current: dict[tuple[str, str], Job] = {}
        self.record: deque[Record] = deque(maxlen=RECORD_LENGTH)

    def start(
        self,
        client: str,
        figure: str,
        request: int | None = None,
        inputs: Mapping[str, object] | None = None,
    ) -> Job:
        """A new job for `figure` of `client`; the one it replaces is cancelled
        and kept as its `previous`, to be waited for before this one solves."""
        shown = {
            str(k)[:SHOWN]: str(v)[:SHOWN] for k, v in itertools.islice((inputs or {}).items(), 40)
        }
        with self.lock:
            job = Job(Record(next(self.ids), client, figure, request, shown))
            old = self.current.get((client, figure))
            if old is not None:
                old.cancel("replaced")
                job.previous = old
            self.current[client, figure] = job
            self.record.append(job.record)
        return job

    def finish(self, job: Job) -> None:
        with self.lock:
            key = (job.record.client, job.record.figure)
            if self.current.get(key) is job:
                del self.current[key]
            job.previous = None

    def cancel(self, client: str, figure: str | None, reason: str) -> None:
        with self.lock:
            jobs = [
                job
                for (owner, name), job in self.current.items()
                if owner == client and figure in (None, name)
            ]
        for job in jobs:
            job.cancel(reason)

    def cancel_all(self, reason: str) -> None:
        with self.lock:
            jobs = list(self.current.values())
        for job in jobs:
            job.cancel(reason)

    def records(self) -> list[dict[str, Any]]:
        with self.lock:
            return [asdict(record) for record in self.record]
