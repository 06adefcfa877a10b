"""Wine as the cases use it: the environment of scripts/wine-env.sh (the one place of Wine's
settings), a Wine server of a prefix of its own with its services, and the game's thread stacks."""
from __future__ import annotations

import os
import re
import subprocess
from contextlib import contextmanager
from pathlib import Path
from typing import Iterator, Optional, Sequence

from .progress import CaseFailure


def wine_environment(root: Path, build: Path) -> dict[str, str]:
    """This process's environment with scripts/wine-env.sh's settings for the Windows build."""
    done = subprocess.run(["bash", "-c", '. "$1" >/dev/null && env -0', "_", str(root / "scripts" / "wine-env.sh")],
                          env=dict(os.environ, TK_BUILD_DIR=str(build)), capture_output=True, check=True)
    return dict(entry.split("=", 1) for entry in done.stdout.decode().split("\0") if "=" in entry)


def windows_path(path: Path) -> str:
    """A path on the drive Z:, which every prefix maps to / (winepath, a Wine program itself, may
    fail on a loaded machine)."""
    return "Z:" + str(path).replace("/", "\\")


def raise_priority(prefix: Path) -> None:
    """The Wine server of a prefix runs in a session of its own; with the kernel's per-session
    scheduling (autogroup) a CPU hog on the same cores would leave it too little time, and the
    copies would stop for minutes: its session gets a higher priority (as the test command gives
    the shared server's)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if b"wineserver" not in f.read():
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/autogroup", "w") as f:
                f.write("-10")
        except OSError:
            continue


@contextmanager
def wine_server(env: dict[str, str], runner: Sequence[str], stall: float) -> Iterator[None]:
    """A prefix's Wine server started under `runner` (inside a copy's namespace) with the prefix's
    services: a program of the prefix waits on a pipe until the end, so the services start once,
    before the copy, and stay; wineboot returns once they run. On exit the server and whatever it
    still serves end."""
    prefix = Path(env["WINEPREFIX"])
    subprocess.run([*runner, "wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    keeper: Optional[subprocess.Popen[bytes]] = None
    try:
        raise_priority(prefix)
        keeper = subprocess.Popen([*runner, "wine", "cmd", "/c", "set /p line="], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run([*runner, "wine", "wineboot"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=stall, check=True)
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
            raise CaseFailure(f"the Wine prefix {prefix} did not start") from None
        yield
    finally:
        if keeper is not None and keeper.stdin is not None:
            keeper.stdin.close()
        for args in (["wineserver", "-k"], ["wineserver", "-w"]):
            try:
                subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
            except subprocess.TimeoutExpired:
                pass
        if keeper is not None:
            try:
                keeper.wait(timeout=30)
            except subprocess.TimeoutExpired:
                keeper.kill()
                keeper.wait()


def game_stacks(env: dict[str, str]) -> list[str]:
    """The stacks of the threads of every game of a prefix (winedbg's "bt all" walks every process
    of the prefix: the game's threads only), 200 lines at most a process."""
    def bare(ident: str) -> str:
        return ident.lstrip("0").lower()

    out: list[str] = []
    try:
        info = subprocess.run(["winedbg", "--command", "info proc"], env=env, capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL).stdout
    except subprocess.TimeoutExpired:
        return ["(winedbg did not list the processes in 60 s)"]
    for line in info.splitlines():
        if "Pool.exe" not in line:
            continue
        pid = line.split()[0].replace("=", "")
        out.append(f"---- the threads' stacks of the game's process 0x{pid}")
        try:
            trace = subprocess.run(["winedbg", "--command", "bt all", f"0x{pid}"], env=env, capture_output=True,
                                   text=True, timeout=120, stdin=subprocess.DEVNULL).stdout
        except subprocess.TimeoutExpired:
            out.append("(winedbg did not answer in 120 s)")
            continue
        shown, lines = False, []
        for t in trace.splitlines():
            m = re.match(r"^Backtracing for thread (\S+) in process (\S+)", t)
            if m:
                shown = bare(m[2]) == bare(pid)
            if shown and t.strip():
                lines.append(t)
        out += lines[:200]
    return out
