"""A log that the game keeps across runs (Storage/errorlog.txt): the lines one run wrote, after a
mark taken before it started. A log replaced or cut since the mark is that run's whole (as
scripts/start-game.sh reads it)."""
from __future__ import annotations

import os
from dataclasses import dataclass
from pathlib import Path
from typing import Optional


@dataclass(frozen=True)
class LogMark:
    identity: Optional[tuple[int, int]]  # the file's device and inode (None: there was no file)
    size: int


def mark(path: Path) -> LogMark:
    """Where the log ends now."""
    try:
        stat = path.stat()
    except OSError:
        return LogMark(None, 0)
    return LogMark((stat.st_dev, stat.st_ino), stat.st_size)


def lines_since(path: Path, since: Optional[LogMark]) -> list[str]:
    """The lines written after the mark (without one, the whole log); none when there is no log."""
    try:
        with open(path, "rb") as f:
            stat = os.fstat(f.fileno())
            if since is not None and since.identity == (stat.st_dev, stat.st_ino) and stat.st_size >= since.size:
                f.seek(since.size)
            data = f.read()
    except OSError:
        return []
    return [line.rstrip("\r") for line in data.decode("latin-1").split("\n") if line.strip()]
