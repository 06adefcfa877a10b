"""What lets a copy run as on a computer of its own, each a context manager that removes what it
made, also after a failure or a stop:
  - a network namespace (named with the case's process id), its loopback up;
  - a virtual Ethernet pair between two namespaces;
  - an overlay over the build's Wine prefix (what the copy's Wine writes stays in the overlay);
  - a virtual display (Xvfb) on a free display number.
Nothing outside these namespaces is touched. Namespaces left by a killed run (its process gone) are
removed by the next run.
"""
from __future__ import annotations

import os
import re
import shutil
import subprocess
from contextlib import contextmanager
from pathlib import Path
from typing import Callable, Iterator, Optional, Sequence

from . import waiting
from .display import Display
from .progress import CaseFailure, Deadline, Skipped, Stall

PREFIX = "tkpool"


def require_namespaces() -> None:
    """Skips the case where it cannot make namespaces and overlays."""
    with open("/proc/filesystems") as f:
        overlay = any(line.split()[-1:] == ["overlay"] for line in f)
    if os.geteuid() != 0 or not shutil.which("ip") or not overlay:
        raise Skipped("the case needs root, the ip command and overlays to make its network namespaces and "
                      "Wine prefixes")


def _ip(*args: str) -> None:
    done = subprocess.run(["ip", *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise CaseFailure(f"ip {' '.join(args)}: {done.stderr.strip()}")


def namespace_name(case: str, side: str, pid: int) -> str:
    return f"{PREFIX}-{case}-{pid}-{side}"


def remove_dead_namespaces(alive: Callable[[int], bool]) -> list[str]:
    """Removes the namespaces of runs whose process is gone; their names."""
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    removed = []
    for line in listed.splitlines():
        name = line.split(" ", 1)[0]
        m = re.fullmatch(rf"{PREFIX}-[a-z-]*-(\d+)-[a-z]+", name)
        if m and not alive(int(m[1])):
            subprocess.run(["ip", "netns", "del", name], capture_output=True)
            removed.append(name)
    return removed


def process_alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


@contextmanager
def namespace(name: str) -> Iterator[str]:
    _ip("netns", "add", name)
    try:
        _ip("-n", name, "link", "set", "lo", "up")
        yield name
    finally:
        done = subprocess.run(["ip", "netns", "del", name], capture_output=True, text=True)
        if done.returncode != 0:
            print(f"the namespace {name} could not be removed: {done.stderr.strip()}", flush=True)


def runner(name: str) -> list[str]:
    """The command prefix that runs a program inside a namespace."""
    return ["ip", "netns", "exec", name]


@contextmanager
def veth_pair(a: str, b: str, device: str, addresses: tuple[str, str], prefix_length: int) -> Iterator[None]:
    """A virtual Ethernet pair between namespaces a and b (the device's name in each), the addresses
    with their network's broadcast address. Goes with its namespaces; removed here all the same."""
    _ip("link", "add", "name", device, "netns", a, "type", "veth", "peer", "name", device, "netns", b)
    try:
        for ns, address in zip((a, b), addresses):
            _ip("-n", ns, "addr", "add", f"{address}/{prefix_length}", "brd", "+", "dev", device)
            _ip("-n", ns, "link", "set", device, "up")
        yield
    finally:
        subprocess.run(["ip", "-n", a, "link", "del", device], capture_output=True)


@contextmanager
def overlay(lower: Path, folder: Path) -> Iterator[Path]:
    """An overlay over `lower` in `folder`; its merged folder."""
    upper, work, merged = folder / "upper", folder / "work", folder / "merged"
    for d in (upper, work, merged):
        d.mkdir(parents=True, exist_ok=True)
    done = subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                           f"lowerdir={lower},upperdir={upper},workdir={work}", str(merged)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise CaseFailure(f"the overlay over {lower} could not be mounted: {done.stderr.strip()}")
    try:
        yield merged
    finally:
        if subprocess.run(["umount", str(merged)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(merged)], capture_output=True)


@contextmanager
def virtual_display(size: tuple[int, int], first: int, stall: float,
                    options: Sequence[str] = ()) -> Iterator[Display]:
    """An X display of its own, as large as given (`options`: more of the X server's, such as
    "-extension GLX"), on a free display number. X servers of other
    network namespaces (other tests') may listen on any number, so the number is the first one
    from `first` whose lock file and socket file are free, and the server's lock file, made at its
    start where no other is, proves the number its own; else the next one."""
    for n in range(first, 801):
        lock, socket = Path(f"/tmp/.X{n}-lock"), Path(f"/tmp/.X11-unix/X{n}")
        if lock.exists() or socket.exists():
            continue
        server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-noreset", *options],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def started() -> Optional[bool]:
            """True once the server owns the number, False once it has ended (another took it)."""
            if server.poll() is not None:
                return False
            try:
                owner = lock.read_text().strip()
            except OSError:
                owner = ""
            return True if owner == str(server.pid) and socket.is_socket() else None

        try:
            owned = waiting.wait(f"the X display :{n}", started, Deadline(stall), 0.1)
        except Stall:
            server.kill()
            server.wait()
            raise CaseFailure(f"the X display :{n} did not start in {stall:g} s") from None
        if not owned:
            continue
        try:
            yield Display(f":{n}")
        finally:
            server.terminate()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        return
    raise CaseFailure("no free X display number")
