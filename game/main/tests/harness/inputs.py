"""Inputs confirmed by the trace, and given again when the game did not take them.

X may drop an event, or the game may not be ready for it (a page still being built): an input the
trace does not show is given again. The rule:
  - the inputs given since a wait last saw the game take one are kept, with the trace's summary
    before them (without the fields that move with no input: the cue's draw and direction);
  - while the summary is still that one and no new line came for `input_frames` frames (and
    `input_seconds` at least), they are all given again, at most `input_repeats` times, each
    repeat logged as "repeat: STEP: INPUTS (...)";
  - a new trace line restarts that count: on a slow machine the lines of an earlier input (a
    button pressed and let go) may come after a later one was given;
  - a toggle (Escape, the in-game menu) that the game took twice leaves the summary where it was
    with new lines: it is given again all the same;
  - the wait that sees what it waited for ends the inputs (taken).
"""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import Callable, Optional

from .progress import Limits


@dataclass(frozen=True)
class Input:
    """An input given to a copy: what it is (for the log) and how to give it."""

    what: str
    give: Callable[[], None]


@dataclass(frozen=True)
class TraceState:
    """What the rule reads of a copy's trace: the last summary's key, the lines so far, the frame
    count, and the time."""

    key: str
    lines: int
    frame: int
    time: float


@dataclass
class Pending:
    owner: str
    inputs: list[Input]
    key: str
    toggle: bool = False
    lines: int = 0
    frame: int = 0
    time: float = 0.0
    repeats: int = 0


@dataclass
class InputConfirmation:
    """The pending inputs of all copies of a case (inputs to one copy end another copy's)."""

    limits: Limits
    log: Callable[[str], None]
    pending: Optional[Pending] = field(default=None)

    def give(self, owner: str, action: Input, before: TraceState, after: Callable[[], TraceState],
             toggle: bool = False) -> None:
        """Gives an input to a copy (`owner`); `before` is its trace before, `after` reads it once
        the input is given."""
        if self.pending is None or self.pending.owner != owner:
            self.pending = Pending(owner, [], before.key)
        self.pending.inputs.append(action)
        self.pending.toggle = self.pending.toggle or toggle
        self.pending.lines = before.lines
        action.give()
        now = after()
        self.pending.frame = now.frame
        self.pending.time = now.time

    def taken(self) -> None:
        self.pending = None

    def check(self, owner: str, now: TraceState, step: str, waiting_for: str,
              after: Callable[[], TraceState]) -> bool:
        """Gives the pending inputs again when the rule says so; true when it did."""
        p = self.pending
        if p is None or p.owner != owner or p.repeats >= self.limits.input_repeats or now.key != p.key:
            return False
        if now.lines != p.lines and not p.toggle:
            p.lines, p.frame, p.time = now.lines, now.frame, now.time
            return False
        frames = now.frame - p.frame
        if frames < self.limits.input_frames or now.time - p.time < self.limits.input_seconds:
            return False
        p.repeats += 1
        self.log(f"repeat: {step}: {'; '.join(i.what for i in p.inputs)}; (the trace unchanged {frames} "
                 f"frames and {now.time - p.time:.0f} s later, waiting for: {waiting_for})")
        p.lines = now.lines
        for action in p.inputs:
            action.give()
        later = after()
        p.frame, p.time = later.frame, later.time
        return True
