"""How long a wait lasts (waiting.wait): while the game makes progress.

A wait gives up when what shows progress has not changed for `stall` seconds, or when the case has
run `case` seconds in all, far above what a slow, loaded machine needs (CTest's TIMEOUT is higher
still, so that the failure report is printed). What the game's progress does not show (a window
under the pointer, an X server's start, a Wine desktop process) is waited for within a bound of its
own (Deadline). Before
either, a wait's watch ends it at once when what it waits on can no longer come: a copy of the game
that the case started has ended (Ended, see Case.watch_copies).
"""
from __future__ import annotations

import os
import time
from dataclasses import dataclass, field
from typing import Callable, Hashable


class CaseFailure(Exception):
    """A check of a case failed; the message says what the game did not do."""


class Stall(CaseFailure):
    """A wait gave up: no progress, or the case's time is over."""


class Ended(CaseFailure):
    """A wait gave up at once: a copy that the case started, and lets run, has ended."""


class Skipped(Exception):
    """The case cannot run here (CTest counts exit status 77 as skipped)."""


Clock = Callable[[], float]
# A wait's watch: raises (Ended) once what the wait waits on can no longer come; it is told what the
# wait waits for.
Watch = Callable[[str], None]


def unwatched(what: str) -> None:
    pass


@dataclass(frozen=True)
class Limits:
    stall: float = 120.0  # seconds without progress
    case: float = 1000.0  # seconds of the whole case
    input_frames: int = 30  # frames before an input the trace does not show is given again
    input_seconds: float = 2.0  # and seconds at least
    input_repeats: int = 3  # the most times one input is given again

    @staticmethod
    def from_environment() -> Limits:
        return Limits(stall=float(os.environ.get("POOL_SMOKE_STALL", "120")),
                      case=float(os.environ.get("POOL_SMOKE_LIMIT", "1000")))


@dataclass
class Progress:
    """One wait: `check` fails once the token (what shows progress) stays the same `limits.stall`
    seconds, or once the case has run `limits.case` seconds since `case_start`; before that, its
    `watch` may end it. `stalled` says in the failure what did not change ("no processor time": a
    program before its trace)."""

    limits: Limits
    case_start: float
    token: Callable[[], Hashable]
    clock: Clock = time.monotonic
    stalled: str = "no progress"
    watch: Watch = unwatched
    _mark: Hashable = None
    _since: float = field(default=0.0)

    def __post_init__(self) -> None:
        self._mark = self.token()
        self._since = self.clock()

    def check(self, what: str) -> None:
        self.watch(what)
        now = self.clock()
        token = self.token()
        if token != self._mark:
            self._mark = token
            self._since = now
        if now - self._since >= self.limits.stall:
            raise Stall(f"the program did not reach: {what} ({self.stalled} for {self.limits.stall:g} s)")
        if now - self.case_start >= self.limits.case:
            raise Stall(f"the program did not reach: {what} (the case ran {self.limits.case:g} s)")


@dataclass
class Deadline:
    """One wait within a bound: `check` fails once `seconds` have passed since it was made; before
    that, its `watch` may end it."""

    seconds: float
    clock: Clock = time.monotonic
    watch: Watch = unwatched
    _end: float = field(default=0.0)

    def __post_init__(self) -> None:
        self._end = self.clock() + self.seconds

    def check(self, what: str) -> None:
        self.watch(what)
        if self.clock() >= self._end:
            raise Stall(f"{what} did not come within {self.seconds:g} s")
