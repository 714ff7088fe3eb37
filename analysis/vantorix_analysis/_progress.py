"""The progress of a long solve on standard error: a bar with the time spent and
the time left at a terminal; into a file or a pipe, a plain line at each
quarter of the work, with no carriage return to garble a log."""

import contextlib
import sys
import time
from collections.abc import Callable, Iterator
from typing import Never, TextIO

from tqdm import tqdm

type Told = Callable[[float], None]

BAR_FORMAT = "{desc}: {percentage:3.0f}%|{bar}| {elapsed} spent, about {remaining} left"


class Bar:
    """tqdm's bar, made at the first report: a solve quick enough to report
    nothing shows nothing. It is cleared at the end, where the figures follow."""

    def __init__(self, what: str, stream: TextIO) -> None:
        self.what, self.stream = what, stream
        self.bar: tqdm[Never] | None = None

    def __call__(self, done: float) -> None:
        if self.bar is None:
            # The analysis reports at most ten times a second: each report is drawn.
            self.bar = tqdm(
                total=1.0,
                initial=done,
                mininterval=0,
                miniters=0,
                desc=self.what,
                file=self.stream,
                bar_format=BAR_FORMAT,
                dynamic_ncols=True,
                leave=False,
            )
        else:
            self.bar.update(max(0.0, done - self.bar.n))

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
            self.bar = None


class Lines:
    """A line each time the work passes a quarter: 25%, 50%, 75% and 100%."""

    def __init__(self, what: str, stream: TextIO) -> None:
        self.what, self.stream = what, stream
        self.started = time.monotonic()
        self.quarters = 0

    def __call__(self, done: float) -> None:
        reached = int(4 * min(max(done, 0.0), 1.0))
        if reached <= self.quarters:
            return
        self.quarters = reached
        spent = time.monotonic() - self.started
        self.stream.write(f"{self.what}: {25 * reached}% done, {spent:.1f} s so far\n")
        self.stream.flush()

    def close(self) -> None:
        pass


@contextlib.contextmanager
def progress(what: str) -> Iterator[Told]:
    """The callback a long call reports its fraction done to, as `what`."""
    stream = sys.stderr
    told = Bar(what, stream) if stream.isatty() else Lines(what, stream)
    try:
        yield told
    finally:
        told.close()
