"""A game case: its work folder, its log, its limits, the inputs of its copies, what a failure
prints, and the clean-up that always runs.

A case is a function taking a Case; `main` runs one by name as CTest starts it:
    run.py CASE POOL_EXE DATA_DIR
Exit status 0 passed, 1 failed (after the failure report), 77 skipped. POOL_SMOKE_KEEP=1 keeps the
work folder; POOL_SMOKE_STALL and POOL_SMOKE_LIMIT set the limits of the waits (progress.Limits).
"""
from __future__ import annotations

import os
import shutil
import signal
import sys
import tempfile
import time
import traceback
from contextlib import ExitStack
from pathlib import Path
from types import FrameType, TracebackType
from typing import TYPE_CHECKING, Callable, Hashable, Mapping, Optional

from . import procs, waiting
from .display import Display, Recorder
from .inputs import InputConfirmation
from .progress import CaseFailure, Limits, Progress, Skipped
from .ui import Controls
from .wine import game_stacks, wine_environment

if TYPE_CHECKING:
    from .gamecopy import GameCopy


class Case:
    def __init__(self, name: str, exe: Path, data: Path, root: Path) -> None:
        self.name = name
        self.exe = exe.resolve()
        self.data = data.resolve()
        self.root = root
        self.build = Path(os.environ.get("TK_BUILD_DIR") or self.exe.parent.parent).resolve()
        self.shots_out = self.build / "pool-smoke-shots"
        self.shots_out.mkdir(parents=True, exist_ok=True)
        self.limits = Limits.from_environment()
        self.started = time.monotonic()
        self.step = "start-up"
        self.env = wine_environment(root, self.build)
        self.display = Display(os.environ.get("DISPLAY", ""))
        self.inputs = InputConfirmation(self.limits, self.log)
        self.copies: list[GameCopy] = []
        self.recorders: dict[str, Recorder] = {}
        self.stack = ExitStack()
        self._controls: Optional[Controls] = None
        self.work = Path(tempfile.mkdtemp(prefix="pool-smoke.", dir=self.build))

    # ---- the log ----

    def seconds(self) -> int:
        return int(time.monotonic() - self.started)

    def log(self, text: str) -> None:
        print(text, flush=True)

    def stamp(self, text: str) -> None:
        self.log(f"[{self.seconds()}s] {text}")

    def fail(self, what: str) -> CaseFailure:
        """The failure to raise: `raise case.fail(...)`."""
        return CaseFailure(what)

    def check(self, ok: bool, what: str) -> None:
        if not ok:
            raise CaseFailure(what)

    # ---- what the copies share ----

    @property
    def controls(self) -> Controls:
        """The controls of the description and images the package was made of (the data tree the
        build packed)."""
        if self._controls is None:
            self._controls = Controls(self.build / "DataTree" / "ui")
        return self._controls

    def watch_copies(self, what: str) -> None:
        """Every wait's watch: fails (Ended) once a copy that the case started, and lets run, has
        ended, naming it and the last lines of its error log. Then what the wait waits for may never
        come, or come from another copy (the first copy's window from the second)."""
        for copy in self.copies:
            copy.check_running(what)

    def progress(self, frames_of: Optional[GameCopy] = None) -> Progress:
        """A wait's progress: the lines of every copy's trace (all copies play one game), with the
        frame count of `frames_of` too (while balls roll, the trace's summary may stay the same)."""
        def token() -> Hashable:
            lines = sum(copy.trace_lines() for copy in self.copies)
            return (lines, frames_of.frame()) if frames_of else lines
        return Progress(self.limits, self.started, token, watch=self.watch_copies)

    def wait(self, what: str, done: Callable[[], bool], frames_of: Optional[GameCopy] = None,
             every: float = 0.2) -> None:
        """Waits until `done`, while the game makes progress."""
        waiting.wait(what, waiting.until(done), self.progress(frames_of), every)

    def record(self, display: Display) -> None:
        """Records a display's screen from now on (see Recorder)."""
        if display.name not in self.recorders:
            recorder = Recorder(display, self.work / "recorder" / display.name.strip(":"))
            self.recorders[display.name] = recorder
            recorder.start()

    def keep_png(self, name: str, picture_path: Path) -> None:
        from .screen import load_picture
        load_picture(picture_path).save_png(self.shots_out / f"{name}.png")

    # ---- the end ----

    def failure_report(self, what: str) -> None:
        out = sys.stderr
        print(f"FAIL: {what} (step: {self.step})", file=out)
        print(f"---- failed at the step: {self.step}, after {self.seconds()}s", file=out)
        # The screen of the last seconds first: the stacks below may take minutes.
        screens = self._keep_screens()
        for copy in self.copies:
            for line in copy.report():
                print(line, file=out)
            print(file=out)
        prefixes: dict[str, dict[str, str]] = {}
        for copy in self.copies:
            if copy.running():
                prefixes.setdefault(copy.env["WINEPREFIX"], copy.env)
        for prefix, env in prefixes.items():
            print(f"---- the stacks of the games of the prefix {prefix}", file=out)
            for line in game_stacks(env):
                print(line, file=out)
        for line in screens:
            print(line, file=out)
        out.flush()

    def _keep_screens(self) -> list[str]:
        """Each recorded display's last grabs as stall-CASE[-DISPLAY]-N.png; the lines that say so."""
        lines = []
        for name, recorder in self.recorders.items():
            suffix = "" if name == self.display.name else "-" + name.strip(":")
            prefix = f"stall-{self.name}{suffix}"
            for old in self.shots_out.glob(f"{prefix}-*.png"):
                old.unlink()
            k = recorder.keep_as_png(self.shots_out, prefix)
            lines.append(f"---- the screen of the last seconds on {name}, oldest first: "
                         f"{self.shots_out}/{prefix}-*.png ({k})")
        return lines

    def clean_up(self) -> None:
        for copy in self.copies:
            copy.display.release_keys()
        self.display.release_keys()
        for recorder in self.recorders.values():
            recorder.stop()
        # Whatever still runs from the work folder is ended before the rest goes: found by its
        # command line, and the copies' programs by their own ids too (a program just started shows
        # no command line in /proc until it is loaded).
        started = [c.process.pid for c in self.copies if c.process is not None and c.process.poll() is None]
        procs.kill_all(started + procs.pids_with(str(self.work) + "/"))
        self.stack.close()
        if not os.environ.get("POOL_SMOKE_KEEP"):
            shutil.rmtree(self.work, ignore_errors=True)
        else:
            self.log(f"the work folder is kept: {self.work}")

    def __enter__(self) -> Case:
        return self

    def __exit__(self, kind: Optional[type[BaseException]], error: Optional[BaseException],
                 tb: Optional[TracebackType]) -> None:
        try:
            if isinstance(error, CaseFailure):
                self.failure_report(str(error))
            elif error is not None and not isinstance(error, Skipped):
                traceback.print_exception(error, file=sys.stderr)
                self.failure_report(f"{type(error).__name__}: {error}")
        finally:
            self.clean_up()


CaseFunction = Callable[[Case], None]


def _stop(signum: int, frame: Optional[FrameType]) -> None:
    raise SystemExit(128 + signum)


def main(cases: Mapping[str, CaseFunction], argv: list[str]) -> int:
    if len(argv) != 4 or argv[1] not in cases:
        print(f"usage: {argv[0]} CASE POOL_EXE DATA_DIR  (CASE: {', '.join(cases)})", file=sys.stderr)
        return 2
    name, exe, data = argv[1], Path(argv[2]), Path(argv[3])
    root = Path(__file__).resolve().parents[4]
    # A runner's stop goes through the clean-up of what the case made.
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, _stop)
    try:
        with Case(name, exe, data, root) as case:
            cases[name](case)
    except Skipped as skip:
        print(f"SKIPPED: {skip}", flush=True)
        return 77
    except SystemExit as stop:
        return stop.code if isinstance(stop.code, int) else 1
    except Exception:  # reported by Case.__exit__
        return 1
    print(f"case {name} passed", flush=True)
    return 0
