"""The game's world trace (Storage/trace.txt, written with POOL_TRACE; the format is described in
game/main/WorldTrace_win.h) and its frame counter (Storage/trace-frames.txt), read into typed lines.

Four kinds of line:
  trace frame=N name=value ...              a summary of the world (one per change)
  strike frame=N n=K by=here|there BALLS    a shot starts
  shot frame=N n=K state=S BALLS inhand=I offers=A,B comment=C,D
                                            a shot has ended
  exit code=N                               the program is about to return N
BALLS is "id:in-play:x,y,z" a ball, in id order.
"""
from __future__ import annotations

import os
import re
from dataclasses import dataclass, field
from enum import Enum
from pathlib import Path
from typing import Mapping, Optional, Union


class TraceError(ValueError):
    """A line that starts like a trace line but does not follow the format."""


@dataclass(frozen=True)
class Ball:
    id: int
    in_play: bool
    x: float
    y: float
    z: float

    def distance2(self, other: Ball) -> float:
        return (self.x - other.x) ** 2 + (self.y - other.y) ** 2 + (self.z - other.z) ** 2


# The fields that change with no input: the cue's draw (the computer's cue, the pull), its
# direction (the game's aim at each new turn's ball, the pointer) and the sessions a join page
# lists (its search finds them). An input taken shows in the rest.
DRIFTING_FIELDS = ("cue", "yaw", "listed")


@dataclass(frozen=True)
class Summary:
    """A "trace" line: the frame and the world's fields as the program wrote them."""

    frame: int
    fields: Mapping[str, str]
    text: str

    def get(self, name: str) -> Optional[str]:
        return self.fields.get(name)

    def __getitem__(self, name: str) -> str:
        return self.fields.get(name, "")

    def number(self, name: str) -> int:
        value = self.fields.get(name)
        if value is None:
            raise TraceError(f"no field {name} in: {self.text}")
        return int(value, 16) if name == "held" else int(value)

    def real(self, name: str) -> float:
        value = self.fields.get(name)
        if value is None:
            raise TraceError(f"no field {name} in: {self.text}")
        return float(value)

    @property
    def state(self) -> int:
        return self.number("state")

    @property
    def players(self) -> list[str]:
        value = self["players"]
        return [] if value in ("", "-") else value.split(",")

    @property
    def listed(self) -> list[str]:
        value = self["listed"]
        return [] if value in ("", "-") else value.split("|")

    def score(self, player: str) -> Optional[list[str]]:
        """The score table's row of a player, its columns after the name (nine-ball: wins, fouls)."""
        for row in self["score"].split(","):
            cells = row.split(":")
            if cells[0] == player:
                return cells[1:]
        return None

    def key(self) -> str:
        """The line without its frame and the fields that move with no input: equal keys show that
        an input changed nothing the game shows."""
        return " ".join(f"{k}={v}" for k, v in self.fields.items() if k not in DRIFTING_FIELDS)

    def matches(self, conditions: Mapping[str, str]) -> bool:
        """Whether every field named matches its regular expression whole."""
        return all(re.fullmatch(rf"(?:{pattern})", self.fields.get(name, "")) is not None
                   for name, pattern in conditions.items())


class Striker(Enum):
    HERE = "here"
    THERE = "there"


@dataclass(frozen=True)
class Strike:
    frame: int
    n: int
    by: Striker
    balls: tuple[Ball, ...]
    text: str


@dataclass(frozen=True)
class ShotEnd:
    frame: int
    n: int
    state: int
    balls: tuple[Ball, ...]
    inhand: int
    offers: tuple[str, ...]
    comment: tuple[str, ...]
    text: str

    def outcome(self) -> str:
        """Everything after the state: the balls at rest and the judgement (what two copies of one
        game agree on)."""
        return self.text.split(" ", 4)[4] if self.text.count(" ") >= 4 else ""


@dataclass(frozen=True)
class Exit:
    code: int
    text: str


TraceLine = Union[Summary, Strike, ShotEnd, Exit]

_BALL = re.compile(r"(\d+):([01]):(-?[\d.]+),(-?[\d.]+),(-?[\d.]+)")


def _pairs(words: list[str], line: str) -> dict[str, str]:
    fields: dict[str, str] = {}
    for word in words:
        name, equals, value = word.partition("=")
        if not equals or not name:
            raise TraceError(f"not a name=value field: {word!r} in: {line}")
        fields[name] = value
    return fields


def _balls(words: list[str], line: str) -> tuple[Ball, ...]:
    balls = []
    for word in words:
        m = _BALL.fullmatch(word)
        if not m:
            raise TraceError(f"not a ball: {word!r} in: {line}")
        balls.append(Ball(int(m[1]), m[2] == "1", float(m[3]), float(m[4]), float(m[5])))
    return tuple(balls)


def _list(value: str) -> tuple[str, ...]:
    return () if value in ("", "-") else tuple(value.split(","))


def _int(fields: Mapping[str, str], name: str, line: str) -> int:
    try:
        return int(fields[name])
    except (KeyError, ValueError):
        raise TraceError(f"no number {name} in: {line}") from None


def parse_line(raw: str) -> Optional[TraceLine]:
    """One line of the trace (its CR LF or LF ending allowed); None for an empty line."""
    line = raw.rstrip("\r\n")
    if not line:
        return None
    words = line.split(" ")
    kind, rest = words[0], words[1:]
    if kind == "trace":
        fields = _pairs(rest, line)
        frame = _int(fields, "frame", line)
        del fields["frame"]
        return Summary(frame, fields, line)
    if kind == "strike":
        if len(rest) < 3:
            raise TraceError(f"a short strike line: {line}")
        head = _pairs(rest[:3], line)
        try:
            by = Striker(head.get("by", ""))
        except ValueError:
            raise TraceError(f"a strike by neither here nor there: {line}") from None
        return Strike(_int(head, "frame", line), _int(head, "n", line), by, _balls(rest[3:], line), line)
    if kind == "shot":
        if len(rest) < 6:
            raise TraceError(f"a short shot line: {line}")
        head = _pairs(rest[:3], line)
        tail = _pairs(rest[-3:], line)
        if list(tail) != ["inhand", "offers", "comment"]:
            raise TraceError(f"a shot line without its judgement: {line}")
        return ShotEnd(_int(head, "frame", line), _int(head, "n", line), _int(head, "state", line),
                       _balls(rest[3:-3], line), _int(tail, "inhand", line), _list(tail["offers"]),
                       _list(tail["comment"]), line)
    if kind == "exit":
        fields = _pairs(rest, line)
        return Exit(_int(fields, "code", line), line)
    raise TraceError(f"an unknown kind of line: {line}")


def parse_frames(text: str) -> int:
    """The last frame count of the frame counter's text ("frame=N" a line); 0 before the first."""
    for line in reversed(text.splitlines()):
        m = re.fullmatch(r"frame=(\d+)", line.strip())
        if m:
            return int(m[1])
    return 0


@dataclass
class TraceFile:
    """A trace file read as it grows: whole lines only (a line still being written waits)."""

    path: Path
    lines: list[TraceLine] = field(default_factory=list)
    raw: list[str] = field(default_factory=list)
    _offset: int = 0
    _partial: bytes = b""
    _identity: Optional[tuple[int, int]] = None

    def poll(self) -> list[TraceLine]:
        """Reads what was added since the last poll; the new lines."""
        try:
            with open(self.path, "rb") as f:
                stat = os.fstat(f.fileno())
                identity = (stat.st_dev, stat.st_ino)
                if identity != self._identity or stat.st_size < self._offset:
                    # A new file (the program started again and emptied it): read from the start.
                    self._identity = identity
                    self._offset = 0
                    self._partial = b""
                    self.lines.clear()
                    self.raw.clear()
                f.seek(self._offset)
                data = f.read()
        except OSError:  # not yet written (or Storage is no folder)
            return []
        self._offset += len(data)
        data = self._partial + data
        *complete, self._partial = data.split(b"\n")
        new: list[TraceLine] = []
        for chunk in complete:
            text = chunk.decode("latin-1").rstrip("\r")
            parsed = parse_line(text)
            if parsed is not None:
                self.raw.append(text)
                self.lines.append(parsed)
                new.append(parsed)
        return new

    def last_summary(self) -> Optional[Summary]:
        for line in reversed(self.lines):
            if isinstance(line, Summary):
                return line
        return None

    def first_summary(self, conditions: Mapping[str, str]) -> Optional[Summary]:
        for line in self.lines:
            if isinstance(line, Summary) and line.matches(conditions):
                return line
        return None

    def summaries(self) -> list[Summary]:
        return [line for line in self.lines if isinstance(line, Summary)]

    def strike(self, n: int) -> Optional[Strike]:
        return next((line for line in self.lines if isinstance(line, Strike) and line.n == n), None)

    def shot(self, n: int) -> Optional[ShotEnd]:
        return next((line for line in self.lines if isinstance(line, ShotEnd) and line.n == n), None)

    def summary_after(self, line: TraceLine) -> Optional[Summary]:
        """The first summary written after a line: the world as it left that line's frame."""
        try:
            at = next(i for i, candidate in enumerate(self.lines) if candidate is line)
        except StopIteration:
            return None
        return next((later for later in self.lines[at + 1:] if isinstance(later, Summary)), None)

    def summaries_between(self, after: Optional[TraceLine], before: Optional[TraceLine]) -> list[Summary]:
        start = 0 if after is None else next(i for i, c in enumerate(self.lines) if c is after) + 1
        end = len(self.lines) if before is None else next(i for i, c in enumerate(self.lines) if c is before)
        return [line for line in self.lines[start:end] if isinstance(line, Summary)]

    def exit_line(self) -> Optional[Exit]:
        return self.lines[-1] if self.lines and isinstance(self.lines[-1], Exit) else None


def read_frames(path: Path) -> int:
    try:
        with open(path, "rb") as f:
            # The last lines are enough: the file grows by a line a second.
            f.seek(max(0, os.fstat(f.fileno()).st_size - 256))
            return parse_frames(f.read().decode("latin-1"))
    except OSError:
        return 0
