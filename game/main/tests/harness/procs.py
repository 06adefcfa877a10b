"""The processes of a copy, found by the path they were started from (Pool.exe and Wine's processes
for it), read from /proc: whether they run, their processor time and their threads' states."""
from __future__ import annotations

import os
import signal
from dataclasses import dataclass
from pathlib import Path


def pids_with(text: str) -> list[int]:
    """The processes whose command line holds `text`, this one excepted."""
    found = []
    needle = text.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if needle in f.read():
                    found.append(int(entry))
        except OSError:
            continue
    return found


def parse_environment(data: bytes) -> dict[str, str]:
    """An environment as /proc/PID/environ holds it: NAME=VALUE entries, each ended by a zero byte
    (a value may hold "=")."""
    entries = (entry.decode(errors="replace") for entry in data.split(b"\0") if b"=" in entry)
    return dict(entry.split("=", 1) for entry in entries)


def environment(pid: int) -> dict[str, str]:
    """The environment a process started with (empty when it is gone or not ours to read)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return parse_environment(f.read())
    except OSError:
        return {}


def pids_of_prefix(text: str, prefix: Path) -> list[int]:
    """The processes whose command line holds `text` and that run in the Wine prefix `prefix`."""
    return [pid for pid in pids_with(text) if environment(pid).get("WINEPREFIX") == str(prefix)]


def maps_file(pid: int, name: str) -> bool:
    """Whether a process has a file of that name (its end, in any case) mapped: a library it has
    loaded."""
    try:
        with open(f"/proc/{pid}/maps", "rb") as f:
            maps = f.read().lower()
    except OSError:
        return False
    return ("/" + name.lower() + "\n").encode() in maps


def _stat_fields(path: str) -> list[str]:
    """The fields of a stat file after the command's name: [0] the state, [11] and [12] the user
    and system ticks."""
    with open(path) as f:
        stat = f.read()
    return stat[stat.rindex(")") + 2:].split()


def alive(pid: int) -> bool:
    """Whether the process runs (it exists and has not ended: a zombie waits for its parent)."""
    try:
        return _stat_fields(f"/proc/{pid}/stat")[0] not in ("Z", "X")
    except (OSError, ValueError, IndexError):
        return False


def ticks(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            fields = _stat_fields(f"/proc/{pid}/stat")
        except (OSError, ValueError):
            continue
        total += int(fields[11]) + int(fields[12])
    return total


@dataclass(frozen=True)
class ThreadState:
    tid: int
    name: str
    state: str  # R runs or waits for a processor, S or D waits for something
    ticks: int
    wait: str  # where in the kernel it waits

    def line(self) -> str:
        return f"  {self.tid} {self.name:<16} {self.state} {self.ticks:6d} {self.wait}"


def _read(path: str) -> str:
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


def threads(pids: list[int]) -> list[ThreadState]:
    found = []
    for pid in pids:
        try:
            tids = sorted(int(t) for t in os.listdir(f"/proc/{pid}/task"))
        except OSError:
            continue
        for tid in tids:
            task = f"/proc/{pid}/task/{tid}"
            try:
                fields = _stat_fields(task + "/stat")
            except (OSError, ValueError):
                continue
            found.append(ThreadState(tid, _read(task + "/comm"), fields[0], int(fields[11]) + int(fields[12]),
                                     _read(task + "/wchan")))
    return found


def load() -> str:
    return " ".join(_read("/proc/loadavg").split()[:3])


def kill_all(pids: list[int]) -> None:
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def exe_path(folder: Path) -> str:
    return str(folder / "Pool.exe")
