#!/usr/bin/env python3
"""Runs the tests that race the clock again and again on a few busy cores, to find the failures a
loaded machine brings out before CI finds them. Each round is one CTest run of the entries chosen
(scripts/ctest-with-wine.sh on a virtual display, as the test command runs them), pinned with taskset
to the cores given, beside busy loops pinned to the same cores; nothing is run again because it
failed, and each round runs every entry once. At the end it prints each entry's passes over its
runs ("win.menus_win_tests 10/10"); the exit status is 1 when a run failed.

    soak.py [--rounds N] [--cores LIST] [--busy N] [--jobs N] [-R REGEX] [BUILD]

BUILD is the folder of both builds (default: build). By default the entries are the Windows tests
(win.*) and the host tests that use clocks, threads, sockets or other processes (HOST_ENTRIES).
Wine's error channel is on (WINEDEBUG=err+all,fixme-all, unless the caller sets WINEDEBUG), so a
program that ends at once says why. Everything goes to a new folder BUILD/soak/TIME-XXXXXXXX: each round's
CTest output and results, and for each failed run its whole output (with Wine's lines) as
ENTRY.roundK.log, and a game case's work folder beside it (its copies' Storage, standard error
and trace), kept for the failed runs only.
"""
from __future__ import annotations

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

ROOT = Path(__file__).resolve().parent.parent

# The host tests that depend on time and scheduling, with what in them does.
HOST_ENTRIES = {
    "host.dplay8_tests": "the peer layer's thread group (ThreadGroupTest): threads and their ends",
    "host.terrain_tests": "the terrain's paging worker (PagingTest): a worker thread and its queue",
    "host.video_tests": "the video frames handed between threads (FrameHandoverTest)",
    "host.net_tests": "the game's incoming message queue filled from other threads (IncomingQueueTest)",
    "host.game_harness": "the game cases' harness: processes, displays, waits on progress",
}
DEFAULT_ENTRIES = "^win\\.|^(" + "|".join(re.escape(name) for name in HOST_ENTRIES) + ")$"

# Wine's error channel on, its notes about what it leaves unimplemented off.
DEFAULT_WINEDEBUG = "err+all,fixme-all"

# N busy loops: shells that spin without a system call, under one shell that waits for them.
BUSY_LOOPS = 'for _ in $(seq "$1"); do (while :; do :; done) & done; wait'

# A line of Wine's debug output on one of its error channels ("0124:err:ole:...").
WINE_ERROR = re.compile(r"^[0-9a-f]{4,}:err:")

# The line with which a game case names the work folder it kept (POOL_SMOKE_KEEP).
KEPT_WORK = re.compile(r"^the work folder is kept: (.+)$", re.M)


@dataclass
class Tally:
    passed: int = 0
    failed: int = 0
    skipped: int = 0
    failures: list[str] = field(default_factory=list)  # a line for each failed run

    def line(self, name: str, width: int) -> str:
        text = f"{name:<{width}} {self.passed}/{self.passed + self.failed}"
        if self.skipped:
            text += f" ({self.skipped} skipped)"
        return text


@dataclass
class Result:
    """One entry's run in one round, as CTest's JUnit file gives it."""

    name: str
    status: str  # "passed", "failed" or "skipped"
    seconds: float
    output: str


def read_results(junit: Path) -> list[Result]:
    """The runs of a round from CTest's JUnit file (--output-junit)."""
    results = []
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        status = {"run": "passed", "fail": "failed"}.get(case.get("status", ""), "skipped")
        skip = case.find("skipped")
        reason = "" if skip is None else skip.get("message", "")
        if status == "skipped" and not (reason.startswith("SKIP_") or reason == "Disabled"):
            status = "failed"  # not run, for want of its program say: CTest counts it failed too
        output = case.findtext("system-out") or ""
        results.append(Result(case.get("name", "?"), status, float(case.get("time", "0")), output))
    return results


def wine_errors(text: str) -> list[str]:
    return [line for line in text.splitlines() if WINE_ERROR.match(line)]


def busy_loops(cores: str, n: int) -> subprocess.Popen[bytes]:
    """N busy loops pinned to the cores, in one session of their own: the kernel's scheduling by
    session (autogroup) weighs them together as one more busy program beside the tests' session,
    so that the tests get about half the cores' time, however many tests run at once."""
    return subprocess.Popen(["taskset", "-c", cores, "sh", "-c", BUSY_LOOPS, "sh", str(n)], stdin=subprocess.DEVNULL,
                            start_new_session=True)


def end_group(loops: subprocess.Popen[bytes]) -> None:
    """Kills the busy loops' process group and waits until none of it is left (killed, each is gone
    once the kernel has delivered the signal and its parent, or init, has reaped it)."""
    os.killpg(loops.pid, signal.SIGKILL)
    loops.wait()
    for _ in range(600):
        try:
            os.killpg(loops.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    print(f"soak: the busy loops' process group {loops.pid} is still there 30 s after it was killed", file=sys.stderr)


def list_entries(build: Path, pattern: str) -> list[str]:
    """The CTest entries that match, listed by scripts/ctest-with-wine.sh (which joins the two
    builds) without a Wine server: TK_BUILD_DIR names no Windows build."""
    done = subprocess.run(["bash", str(ROOT / "scripts" / "ctest-with-wine.sh"), str(build), "-N", "-R", pattern],
                          env=dict(os.environ, TK_BUILD_DIR=str(build / "soak-listing")), capture_output=True,
                          text=True)
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", done.stdout, re.M)


def round_command(build: Path, pattern: str, cores: str, junit: Path) -> list[str]:
    """One round: every entry once, as the test command runs them (a virtual display that keeps
    its state between clients, the Windows tests' one Wine server), pinned to the cores."""
    ctest = ["bash", str(ROOT / "scripts" / "ctest-with-wine.sh"), str(build), "-R", pattern,
             "--output-junit", str(junit), "--test-output-size-failed", "4000000",
             "--test-output-size-passed", "4000000"]  # whole: the line naming a kept work folder comes last
    display = ["bash", str(ROOT / "scripts" / "virtual-display.sh"), "run", "1280x1024"]
    windows = (build / "windows" / "CMakeCache.txt").is_file() or (build / "CMakeCache.txt").is_file()
    return ["taskset", "-c", cores, *(display if windows else []), *ctest]


def round_environment() -> dict[str, str]:
    """The rounds' environment: the caller's, but for TK_BUILD_DIR, so that ctest-with-wine.sh
    takes BUILD/windows, the Windows build of the folder soaked. A soak run by a test of the test
    command inherits the command's TK_BUILD_DIR: its rounds would share the command's Wine server,
    and end it (and every Windows program still running) with their own CTest."""
    return {name: value for name, value in os.environ.items() if name != "TK_BUILD_DIR"}


def keep_failure(result: Result, k: int, out: Path) -> str:
    """Writes a failed run's output to OUT/ENTRY.roundK.log and moves the work folder it kept there;
    the line that names them."""
    log = out / f"{result.name}.round{k}.log"
    errors = wine_errors(result.output)
    text = result.output
    if errors:
        text += "\n---- soak: Wine's error lines of this run\n" + "\n".join(errors) + "\n"
    log.write_text(text, encoding="utf-8", errors="replace")
    line = f"round {k}: failed after {result.seconds:.2f} s, {len(errors)} lines of Wine's errors: {log}"
    for folder in KEPT_WORK.findall(result.output):
        kept = Path(folder.strip())
        if kept.is_dir():
            target = out / f"{result.name}.round{k}.work"
            shutil.move(str(kept), str(target))
            line += f" (its work folder: {target})"
    return line


def drop_kept_work(result: Result) -> None:
    for folder in KEPT_WORK.findall(result.output):
        shutil.rmtree(folder.strip(), ignore_errors=True)


def load() -> str:
    try:
        return Path("/proc/loadavg").read_text().split()[0]
    except OSError:
        return "?"


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build"), help="the folder of both builds")
    parser.add_argument("--rounds", type=int, default=10, help="how many times each entry runs (10)")
    parser.add_argument("--cores", default="0,1", help="the cores the tests and the busy loops share (0,1)")
    parser.add_argument("--busy", type=int, default=None, help="busy loops on those cores (one a core)")
    parser.add_argument("--jobs", type=int, default=None, help="tests run at once (one a core)")
    parser.add_argument("-R", dest="pattern", default=DEFAULT_ENTRIES,
                        help="the CTest entries (a regular expression; default: win.* and HOST_ENTRIES)")
    args = parser.parse_args(argv)
    build = Path(args.build).resolve()
    n_cores = len([c for c in args.cores.split(",") if c])
    busy = n_cores if args.busy is None else args.busy
    jobs = n_cores if args.jobs is None else args.jobs

    entries = list_entries(build, args.pattern)
    if not entries:
        print(f"soak: no CTest entry of {build} matches {args.pattern}", file=sys.stderr)
        return 2
    if args.pattern == DEFAULT_ENTRIES:
        missing = [name for name in HOST_ENTRIES if name not in entries]
        if missing:
            print(f"soak: {build} has no CTest entry {', '.join(missing)} (HOST_ENTRIES of scripts/soak.py)",
                  file=sys.stderr)
            return 2

    (build / "soak").mkdir(parents=True, exist_ok=True)
    out = Path(tempfile.mkdtemp(prefix=time.strftime("%Y%m%d-%H%M%S-"), dir=build / "soak"))
    os.environ.setdefault("WINEDEBUG", DEFAULT_WINEDEBUG)
    os.environ["POOL_SMOKE_KEEP"] = "1"  # a game case's work folder, kept for its failed runs
    os.environ["TK_JOBS"] = str(jobs)
    loops = busy_loops(args.cores, busy)
    loop_count = f"{busy} busy loop" + ("" if busy == 1 else "s")
    head = (f"soak: {args.rounds} rounds of {len(entries)} entries, {jobs} at once on cores {args.cores} beside "
            f"{loop_count} (process group {loops.pid}); WINEDEBUG={os.environ['WINEDEBUG']}; output in {out}")
    print(head, flush=True)
    summary = [head]
    tallies = {name: Tally() for name in entries}
    try:
        for k in range(1, args.rounds + 1):
            junit = out / f"round{k}.xml"
            console = out / f"round{k}.log"
            started = time.monotonic()
            with open(console, "wb") as log:
                status = subprocess.run(round_command(build, args.pattern, args.cores, junit), env=round_environment(),
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT).returncode
            seconds = time.monotonic() - started
            if not junit.is_file():
                line = f"round {k}: CTest ended with {status} and wrote no results (see {console})"
                print(line, flush=True)
                summary.append(line)
                for tally in tallies.values():
                    tally.failed += 1
                    tally.failures.append(f"round {k}: not run ({console})")
                continue
            results = read_results(junit)
            failed = 0
            for result in results:
                tally = tallies.setdefault(result.name, Tally())
                if result.status == "passed":
                    tally.passed += 1
                    drop_kept_work(result)
                elif result.status == "skipped":
                    tally.skipped += 1
                    drop_kept_work(result)
                else:
                    tally.failed += 1
                    failed += 1
                    tally.failures.append(keep_failure(result, k, out))
            skipped = sum(1 for result in results if result.status == "skipped")
            line = (f"round {k}: {len(results) - failed - skipped} passed, {failed} failed, {skipped} skipped "
                    f"in {seconds:.0f} s (load {load()})")
            print(line, flush=True)
            summary.append(line)
    except KeyboardInterrupt:
        summary.append("soak: interrupted")
        print(summary[-1], flush=True)
    finally:
        end_group(loops)

    width = max(len(name) for name in tallies)
    lines = []
    for name in sorted(tallies):
        tally = tallies[name]
        lines.append(tally.line(name, width))
        lines += [f"  {failure}" for failure in tally.failures]
    print("\n".join(lines), flush=True)
    (out / "summary.txt").write_text("\n".join(summary + lines) + "\n")
    return 1 if any(t.failed for t in tallies.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
