"""Wine as the cases and the test command use it: the environment of scripts/wine-env.sh (the one
place of Wine's settings), the one way a prefix's Wine server is started (its namespace, its
priority, the keeper of its services), and the game's thread stacks. `main` runs a command with
the build's shared server (scripts/ctest-with-wine.sh)."""
from __future__ import annotations

import os
import re
import select
import shutil
import subprocess
import sys
import time
from contextlib import contextmanager
from pathlib import Path
from typing import IO, Callable, Iterator, Optional, Sequence

from . import procs, waiting
from .progress import CaseFailure, Deadline, Stall


# The checkout: its scripts.
SOURCE_ROOT = Path(__file__).resolve().parents[4]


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
    """Every Windows call that waits goes through the prefix's Wine server, which runs in a session
    of its own: with the kernel's per-session scheduling (autogroup) a CPU hog on the same cores
    would leave it a percent of a core, and the programs would stop for minutes. Its session gets a
    higher priority (as root; otherwise it stays as it is)."""
    for pid in procs.pids_of_prefix("wineserver", prefix):
        try:
            with open(f"/proc/{pid}/autogroup", "w") as f:
                f.write("-10")
        except OSError:
            continue


def desktop_display(prefix: Path) -> Optional[str]:
    """The X display of a prefix's desktop process (explorer.exe), which holds X windows every
    program of the prefix uses (the pointer's clip window among them); None while it has none."""
    for pid in procs.pids_of_prefix("explorer.exe", prefix):
        display = procs.environment(pid).get("DISPLAY")
        if display is not None:
            return display
    return None


def loopback_runner() -> list[str]:
    """As root, where network namespaces can be made: the command prefix that runs a program in a
    network namespace of its own with only the loopback interface up. Elsewhere none."""
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return []
    if subprocess.run(["unshare", "-n", "true"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return []
    return ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"]


def says(stream: IO[bytes], text: bytes, seconds: float) -> bool:
    """Whether a program writes `text` to its output pipe within `seconds` (false once the pipe
    closes first)."""
    deadline = time.monotonic() + seconds
    said = b""
    while text not in said and select.select([stream], [], [], max(0.0, deadline - time.monotonic()))[0]:
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        said += chunk
    return text in said


# The program of a prefix's desktop process, as Wine starts it for the first program that needs a
# window (with "/desktop").
EXPLORER = "C:\\windows\\system32\\explorer.exe"


def bring_up_desktop(env: dict[str, str], runner: Sequence[str], stall: float) -> None:
    """The prefix's desktop process started on the display of `env` as Wine starts it, in a session
    of its own, and waited for (up to `stall` seconds) until it shows its desktop window there. One
    that serves the prefix already, on any display, is left as it is. It runs on until the last
    program on its desktop has ended, or its display; one that ends before it is up is left to
    Wine (the next program that needs a window starts another)."""
    prefix = Path(env["WINEPREFIX"])
    if desktop_display(prefix) is None:
        subprocess.run([*runner, "setsid", "-f", "wine", EXPLORER, "/desktop"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def up() -> Optional[bool]:
        """True once a desktop process of the prefix is up, False once none runs."""
        running = procs.pids_of_prefix("explorer.exe", prefix)
        for pid in running:
            if procs.environment(pid).get("DISPLAY") != env["DISPLAY"]:
                return True
            shown = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True).stdout
            if shown.split():
                return True
        return None if running else False

    try:
        waiting.wait("the Wine prefix's desktop process", up, Deadline(stall), 0.2)
    except Stall:
        pass


@contextmanager
def kept_prefix(env: dict[str, str], runner: Sequence[str], stall: float,
                warn: Optional[Callable[[str], None]] = None) -> Iterator[None]:
    """A prefix's services kept running until the end. Wine starts them (services, rpcss, plugplay,
    ...) with the prefix's first program and ends them with its last one; started by a test program
    or a copy, they would hold its output open and outlive it. A program of the prefix without
    output waits on a pipe until the end, so the services start once, from it, and stay: it says
    so first, and wineboot returns once they run. On a display, the prefix's desktop process then
    comes up there (bring_up_desktop): its programs share its X windows, and the first program that
    needs a window would start it on that program's display (a case's own display, which ends with
    the case). A prefix that does not start so fails the case, or with `warn` is reported there and
    the run goes on."""
    prefix = env["WINEPREFIX"]
    keeper = subprocess.Popen([*runner, "wine", "cmd", "/c", "echo keeper up& set /p line="], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        assert keeper.stdout is not None
        fault = None
        if not says(keeper.stdout, b"keeper up", stall):
            fault = f"the keeper of the Wine prefix {prefix} did not start in {stall:g} s"
        else:
            try:
                subprocess.run([*runner, "wine", "wineboot"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=stall, check=True)
                if env.get("DISPLAY"):
                    bring_up_desktop(env, runner, stall)
            except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
                fault = f"the Wine prefix {prefix} did not start"
        if fault is not None:
            if warn is None:
                raise CaseFailure(fault)
            warn(fault)
        yield
    finally:
        if keeper.stdin is not None:
            keeper.stdin.close()  # the keeper reads the end of its input and ends
        try:
            keeper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            keeper.kill()
            keeper.wait()


@contextmanager
def wine_server(env: dict[str, str], runner: Sequence[str], stall: float,
                server_runner: Optional[Sequence[str]] = None,
                warn: Optional[Callable[[str], None]] = None) -> Iterator[None]:
    """A prefix's one Wine server, started persistent under `server_runner` (by default `runner`:
    inside a copy's namespace), its session at a higher priority (raise_priority) and its services
    kept (kept_prefix, under `runner`). On exit the server and whatever it still serves end."""
    subprocess.run([*(runner if server_runner is None else server_runner), "wineserver", "-p"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        raise_priority(Path(env["WINEPREFIX"]))
        with kept_prefix(env, runner, stall, warn):
            yield
    finally:
        for args in (["wineserver", "-k"], ["wineserver", "-w"]):
            try:
                subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
            except subprocess.TimeoutExpired:
                pass


def main(argv: list[str]) -> int:
    """BUILD COMMAND...: runs the command (the test command's CTest) with one Wine server of the
    Windows build's prefix for the whole run, so that every Windows test program does not pay for a
    Wine start-up of its own. The server makes the sockets of every Windows test program: as root
    it runs in a network namespace of its own with only the loopback interface, so that the network
    tests (whose session searches ask every local network's broadcast address) reach nothing beyond
    this computer's tests. The command starts once the prefix's services run; the server ends with
    it. Its exit status."""
    build, command = Path(argv[0]), argv[1:]
    env = wine_environment(SOURCE_ROOT, build)
    try:  # a server left from the build ends first
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20)
    except subprocess.TimeoutExpired:
        pass

    def warn(text: str) -> None:
        print(f"ctest-with-wine.sh: {text}", file=sys.stderr, flush=True)

    try:
        with wine_server(env, (), 600, server_runner=loopback_runner(), warn=warn):
            return subprocess.run(command).returncode
    except KeyboardInterrupt:
        return 130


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
