"""A clock for running live sessions in seconds: it stands in for the `time`
module (time, monotonic, sleep), and moves only when something sleeps on it."""

import time as _time


class VirtualClock:
    def __init__(self, start=None):
        self._now = _time.time() if start is None else float(start)
        self._monotonic = 0.0
        self.slept = 0.0  # virtual seconds slept in all

    def time(self):
        return self._now

    def monotonic(self):
        return self._monotonic

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += seconds
        self._monotonic += seconds
        self.slept += seconds
