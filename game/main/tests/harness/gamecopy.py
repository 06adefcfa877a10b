"""One copy of the game: laid out in a folder of its own as it ships, started the one way (its Wine
prefix, its Storage, its display, its namespace), watched while it must run, followed through its
trace, given input that the trace confirms, and able to say what a failure must print about it."""
from __future__ import annotations

import shutil
import subprocess
import time
from pathlib import Path
from typing import Callable, Optional, Sequence, TypeVar

from . import procs, runlog, waiting
from .case import Case
from .display import Display
from .gametrace import Exit, ShotEnd, Strike, Summary, TraceFile, read_frames
from .inputs import Input, TraceState
from .progress import CaseFailure, Deadline, Ended, Progress, Stall
from .screen import Picture, Rect, load_picture
from .wine import windows_path

T = TypeVar("T")

_NO_SUMMARY = Summary(-1, {}, "")


class GameCopy:
    def __init__(self, case: Case, name: str, display: Optional[Display] = None, runner: Sequence[str] = (),
                 prefix: Optional[Path] = None) -> None:
        self.case = case
        self.name = name
        self.folder = case.work / name
        self.shots = self.folder / "shots"
        self.storage = self.folder / "Storage"
        self.display = display or case.display
        self.runner = list(runner)
        self.env = dict(case.env, DISPLAY=self.display.name)
        if prefix is not None:
            self.env["WINEPREFIX"] = str(prefix)
        self.trace = TraceFile(self.storage / "trace.txt")
        self.process: Optional[subprocess.Popen[bytes]] = None
        self.window = Rect(0, 0, 0, 0)
        self.exit_status: Optional[int] = None
        self.drawn_to = 0.3  # the cue's last drawn offset (see cue.draw_cue)
        # Whether every wait of the case fails once the program has ended (see watch).
        self.watched = False
        self._own_process = False  # watched through `process` (started by `start`)
        self._seen_running = False
        self._known_pids: set[int] = set()  # the program's processes once seen (see pids)
        self._log_mark: Optional[runlog.LogMark] = None  # where the error log ended at the start
        case.copies.append(self)

    def __repr__(self) -> str:
        return f"GameCopy({self.name})"

    # ---- the folder ----

    def layout(self, check: bool = True) -> subprocess.CompletedProcess[str]:
        """The game as it ships (Pool.exe, the packages the build made, a fresh Storage). With
        `check` a failure raises; else it is returned, with what it said on standard error."""
        return subprocess.run(["bash", str(self.case.root / "scripts" / "layout-game.sh"), str(self.folder)],
                              env=dict(self.case.env, TK_BUILD_DIR=str(self.case.build)), check=check,
                              stderr=None if check else subprocess.PIPE, text=True)

    def loose(self, item: str) -> Path:
        """A loose copy of one bundled data file, which overrides the packages' item of that name."""
        target = self.folder / "Media" / item
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.case.data / "Media" / item, target)
        return target

    def storage_listing(self) -> dict[str, bytes]:
        """Every file of Storage but the error log, with its content."""
        return {str(p.relative_to(self.storage)): p.read_bytes() for p in sorted(self.storage.rglob("*"))
                if p.is_file() and p.name != "errorlog.txt"}

    def error_log(self) -> str:
        try:
            return (self.storage / "errorlog.txt").read_bytes().decode("latin-1")
        except FileNotFoundError:
            return ""

    def run_log_lines(self) -> list[str]:
        """The lines of the error log (kept across runs) that this copy's last start wrote."""
        return runlog.lines_since(self.storage / "errorlog.txt", self._log_mark)

    def stderr_text(self) -> str:
        try:
            return (self.folder / "stderr.txt").read_text(encoding="latin-1", errors="replace")
        except FileNotFoundError:
            return ""

    # ---- starting and ending ----

    def start(self, frames: int = 20, hold: bool = False, trace: bool = False) -> None:
        """Starts the program in the unattended mode (its shots folder, the frame it saves and closes
        at, held open until "close" appears with `hold`, the world trace with `trace`), from the work
        folder (another current folder than its own); its standard error goes to stderr.txt."""
        self.shots.mkdir(parents=True, exist_ok=True)
        env = dict(self.env, POOL_SMOKE_DIR=windows_path(self.shots), POOL_SMOKE_FRAMES=str(frames))
        if hold:
            env["POOL_SMOKE_HOLD"] = "1"
        if trace:
            env["POOL_TRACE"] = "1"
        self.trace = TraceFile(self.storage / "trace.txt")
        self.exit_status = None
        self.watch(own_process=True)
        with open(self.folder / "stderr.txt", "wb") as stderr:
            self.process = subprocess.Popen([*self.runner, "wine", str(self.folder / "Pool.exe")], cwd=self.case.work,
                                            env=env, stdin=subprocess.DEVNULL, stderr=stderr)

    def pids(self) -> list[int]:
        """The program's processes: those whose command line names it, and those seen so before that
        still run. As a program starts, Wine moves its command line in place (the loader's name
        taken out), and a look at that moment finds the name whole in neither place."""
        found = procs.pids_with(procs.exe_path(self.folder))
        self._known_pids = {pid for pid in self._known_pids.union(found) if procs.alive(pid)}
        return sorted(self._known_pids)

    def running(self) -> bool:
        return (self.process is not None and self.process.poll() is None) or bool(self.pids())

    # ---- watched while it must run ----

    def watch(self, own_process: bool = False) -> None:
        """Called as the copy is started (before its program can write anything): from now on every
        wait of the case fails at once (Ended) when this copy's program has ended, until a step of the
        case lets it end (let_end). Started by `start` (`own_process`), its end is its process's;
        started by the start command, it has ended once it was seen running, or has written its
        error log, and runs no more (a second copy starts only once the first one's window shows)."""
        self.watched = True
        self._own_process = own_process
        self._seen_running = False
        self._log_mark = runlog.mark(self.storage / "errorlog.txt")

    def let_end(self) -> None:
        """The case lets the program end from now on (it asks it to close, kills it, or waits for its
        end)."""
        self.watched = False

    def check_running(self, what: str) -> None:
        """Fails (Ended) when the copy is watched and its program has ended."""
        if not self.watched:
            return
        if self.running():
            self._seen_running = True
            return
        if not (self._own_process or self._seen_running or self.run_log_lines()):
            return  # not started yet
        raise self.ended(f"the {self.name}'s program has ended{self._exit_text()}, while the case waited for: {what}")

    def _exit_text(self) -> str:
        code = self.process.poll() if self._own_process and self.process is not None else None
        return "" if code is None else f" (exit status {128 - code if code < 0 else code})"

    def ended(self, text: str) -> Ended:
        """The failure of a wait on this copy, whose program has ended: `text`, then the last lines
        this run wrote to its error log. The copy is no longer watched."""
        self.watched = False
        lines = self.run_log_lines()
        if not lines:
            return Ended(f"{text}; its error log holds no line of this run")
        return Ended(f"{text}; the last lines of its error log:\n" + "\n".join(f"  {line}" for line in lines[-5:]))

    def _reap(self) -> int:
        assert self.process is not None
        code = self.process.wait()
        status = 128 - code if code < 0 else code
        # On a loaded machine Wine may end the program's Unix process with SIGKILL after the program
        # has returned: then the trace's last line, written just before the return, gives the code.
        self.trace.poll()
        last = self.trace.exit_line()
        if status == 137 and last is not None:
            self.case.log(f"(Wine killed the process after it had returned {last.code})")
            status = last.code
        self.exit_status = status
        return status

    def run(self, frames: int = 20) -> int:
        """Runs the program to its end (it closes itself at its frame, or fails at start-up); its exit
        status."""
        self.start(frames=frames)
        self.let_end()
        self.case.step = f"running {self.name} to its end"
        self.wait_working(f"the end of {self.name}", lambda: not self.running())
        return self._reap()

    def wait_working(self, what: str, done: Callable[[], bool], every: float = 0.25) -> None:
        """Waits until `done` while the program uses processor time (see working); fails once it used
        none for the stall limit or the case's time is over."""
        waiting.wait(what, waiting.until(done), working([self]), every)

    def wait_for_frames(self) -> None:
        """Waits until the program has presented its frames (written its client area); progress is its
        processor time. The screen is recorded from then on."""
        self.case.step = f"waiting for the frames of {self.name}"
        window = self.shots / "window.txt"

        def presented() -> bool:
            if window.is_file() and window.stat().st_size > 0:
                return True
            if self.process is not None and self.process.poll() is not None and not self.pids():
                if window.is_file() and window.stat().st_size > 0:
                    return True
                raise self.ended(f"the {self.name}'s program ended before its frames{self._exit_text()}")
            return False

        self.wait_working("its frames", presented)
        left, top, width, height = (int(v) for v in window.read_text().split())
        self.window = Rect(left, top, width, height)
        self.case.record(self.display)

    def close_held(self) -> int:
        """Closes a run held with POOL_SMOKE_HOLD (the file "close" in its shots folder); its exit
        status."""
        self.let_end()
        (self.shots / "close").touch()
        self.case.step = f"waiting for {self.name} to close"
        self.case.wait(f"the end of {self.name}", lambda: not self.running())
        return self._reap()

    def wait_end(self) -> int:
        """Waits until the program has ended (after its "quit", given again while the trace shows
        the game did not take it) and reaps it; its exit status."""
        self.case.step = f"waiting for {self.name} to end"
        self.let_end()

        def confirm() -> None:
            self.poll()
            self._confirm("the program to end")

        waiting.wait("its end", waiting.until(lambda: not self.running()), self.case.progress(), 0.2, confirm)
        self.case.inputs.taken()
        return self._reap()

    def expect_clean_exit(self) -> None:
        """The program ends with 0 (its "quit" given again while the trace shows it was not taken),
        the trace's exit line too, and an empty error log."""
        status = self.wait_end()
        if status != 0:
            self.case.log("\n".join(self.stderr_text().splitlines()[-20:]))
            raise CaseFailure(f"the {self.name}'s Pool.exe exited with {status}")
        last = self.trace.exit_line()
        if last is None or last.code != 0:
            raise CaseFailure(f"the {self.name}'s trace does not end with the exit line")
        if self.error_log():
            self.case.log(self.error_log())
            raise CaseFailure(f"the {self.name}'s error log is not empty")
        self.case.stamp(f"the {self.name} ended with 0")

    def kill(self) -> None:
        """Kills the program (SIGKILL to its processes) and waits until they are gone."""
        self.case.stamp(f"the {self.name}'s program is killed")
        self.let_end()

        def gone() -> bool:
            procs.kill_all(self.pids())
            return not self.running()

        self.case.wait(f"the {self.name} killed", gone, every=0.1)
        if self.process is not None:
            self.process.wait()

    # ---- the trace ----

    def poll(self) -> None:
        self.trace.poll()

    def trace_lines(self) -> int:
        self.trace.poll()
        return len(self.trace.raw)

    def last(self) -> Summary:
        """The last summary line (an empty one before the first)."""
        self.trace.poll()
        return self.trace.last_summary() or _NO_SUMMARY

    def frame(self) -> int:
        """The last frame count the program presented (its frame counter, written once a second)."""
        return read_frames(self.storage / "trace-frames.txt")

    def trace_state(self) -> TraceState:
        return TraceState(self.last().key(), self.trace_lines(), self.frame(), time.monotonic())

    def _confirm(self, waiting_for: str) -> None:
        self.case.inputs.check(self.name, self.trace_state(), self.case.step, waiting_for, self.trace_state)

    def _wait(self, what: str, look: waiting.Look[T], ended: str, every: float = 0.2, frames: bool = False,
              between: Callable[[], None] = waiting.nothing) -> T:
        """Waits for what `look` finds while the game makes progress (its frames too with `frames`);
        fails with `ended` (and the error log's last lines) once the program has ended and a last
        look found nothing."""
        def looked() -> Optional[T]:
            found = look()
            if found is None and not self.running():
                found = look()
                if found is None:
                    raise self.ended(ended)
            return found

        return waiting.wait(what, looked, self.case.progress(self if frames else None), every, between)

    def wait_trace(self, **conditions: str) -> Summary:
        """Waits until the last summary matches every field's regular expression, giving the inputs
        since the last wait again while the game shows it did not take them."""
        what = " ".join(f"{k}={v}" for k, v in conditions.items())

        def matching() -> Optional[Summary]:
            line = self.last()
            return line if line.matches(conditions) else None

        line = self._wait(what, matching, f"the {self.name}'s program ended before it reached: {what}",
                          between=lambda: self._confirm(what))
        self.case.inputs.taken()
        return line

    def wait_for(self, what: str, find: Callable[[], Optional[T]]) -> T:
        """Waits for a line of the trace (`find` gives it once written). Frames count as progress:
        the balls roll on, and the computer thinks, without a new trace line."""
        def polled() -> Optional[T]:
            self.poll()
            return find()

        return self._wait(what, polled, f"the {self.name}'s program ended without {what}", frames=True)

    def wait_strike(self, n: int) -> Strike:
        self.case.step = f"waiting for the strike line of shot {n}"
        return self.wait_for(f"the strike line of shot {n}", lambda: self.trace.strike(n))

    def wait_shot(self, n: int) -> ShotEnd:
        self.case.step = f"waiting for the shot line of shot {n}"
        return self.wait_for(f"the shot line of shot {n}", lambda: self.trace.shot(n))

    def wait_frames(self, n: int) -> None:
        """Waits until the program has presented n more frames."""
        until = self.frame() + n
        self._wait(f"{n} more frames", waiting.until(lambda: self.frame() >= until), f"the {self.name}'s program ended",
                   every=0.1, frames=True)

    def wait_change(self, name: str, value: str, frames: int) -> bool:
        """Waits until the last summary's field differs from a value; false once `frames` frames and a
        second have passed without."""
        start_frame, start = self.frame(), time.monotonic()

        def changed() -> Optional[bool]:
            if self.last()[name] != value:
                return True
            if self.frame() - start_frame >= frames and time.monotonic() - start >= 1:
                return False
            return None

        return self._wait(f"{name} to change from {value}", changed, f"the {self.name}'s program ended", every=0.1,
                          frames=True)

    # ---- input ----

    def give(self, what: str, action: Callable[[], None], toggle: bool = False) -> None:
        """Gives an input that the next wait confirms (see inputs.InputConfirmation); a toggle is
        given again also when the game took it twice."""
        self.case.inputs.give(self.name, Input(what, action), self.trace_state(), self.trace_state, toggle)

    def click(self, page: str, control: str, row: int = 0, row_offset: int = 0) -> None:
        """Clicks a control at its centre (row k of a table: its first row's hit area moved down k rows
        of the table's row offset, in the page image's pixels)."""
        box = self.case.controls.box(page, control)
        x, y = box.on_screen(self.window, row, row_offset)
        what = f"click {page} / {control}" + (f" row {row}" if row else "")
        self.case.step = what
        self.case.stamp(f"{what} at {x},{y}")
        self.give(f"{what} at {x},{y}", lambda: self.click_at(x, y))

    def click_in_window(self, what: str, x: int, y: int) -> None:
        self.case.step = what
        self.give(f"click at {x},{y}", lambda: self.click_at(x, y))

    def click_at(self, x: int, y: int) -> None:
        """A click at a point of the screen, given only while this copy's window is the one under the
        pointer: X gives a click to the top window there, whoever's it is."""
        self.display.click_at(x, y, lambda: self.check_window_at(x, y))

    # How long a click waits for this copy's window to be found under the pointer.
    click_patience = 10.0

    def check_window_at(self, x: int, y: int) -> None:
        """Fails unless the game's window that a click at a point goes to is this copy's. The look is
        taken again for a while: X's list of windows may miss one while a program makes or ends
        another (Wine does as a page opens), and that is no window of another copy."""
        looks: list[Optional[int]] = []  # the process of the window there, at each look

        def mine() -> Optional[bool]:
            looks.append(self.display.pid_at(x, y))
            return True if looks[-1] is not None and looks[-1] in self.pids() else None

        try:
            waiting.wait(f"the {self.name}'s window at {x},{y}", mine,
                         Deadline(self.click_patience, watch=self.case.watch_copies), 0.2)
        except Stall:
            pid = looks[-1]
            owner = next((c for c in self.case.copies if c is not self and pid is not None and pid in c.pids()), None)
            where = (f"the {owner.name}'s window" if owner else
                     "no window of the game" if pid is None else f"a window of another program (process {pid})")
            raise CaseFailure(f"the click at {x},{y} meant for the {self.name}'s window would go to {where}: "
                              f"the {self.name}'s window is not the top one there") from None
        if len(looks) > 1:
            self.case.log(f"(the {self.name}'s window was found under the pointer at the {len(looks)}th look)")

    def press_escape(self) -> None:
        """Escape in the window in front (under the pointer) until its in-game menu shows. An Escape
        taken late and then repeated toggles the menu twice; the wait then gives it again."""
        self.case.step = "Escape for the in-game menu"
        self.give("key Escape", lambda: self.display.key("Escape"), toggle=True)
        self.wait_trace(paused="1", pages=".*page_ingame_menu.*")

    def key(self, name: str, step: str) -> None:
        self.case.step = step
        self.give(f"key {name}", lambda: self.display.key(name))

    def type_text(self, text: str) -> None:
        self.case.step = f"typing {text!r}"
        self.display.type(text)

    def pointer_over_window(self) -> None:
        """Moves the pointer over the window (which gets the keys) unless it is there."""
        x, y = self.display.pointer()
        if not self.window.contains(x, y):
            self.display.move(self.window.left + self.window.width // 2, self.window.top + self.window.height // 3)
            self.wait_frames(2)

    # ---- the screen ----

    def screenshot(self, name: str) -> Picture:
        """The window's client area now, kept as build/windows/pool-smoke-shots/match-NAME.png."""
        grab = self.case.work / f"{name}.xwd"
        self.display.grab(grab)
        return self.keep_grab(name, grab)

    def pinned(self, read: Callable[[], T]) -> Optional[tuple[T, Summary]]:
        """What `read` reads off the screen, with the world it shows as the trace gives it (the last
        summary), or None when that is not known. The trace writes a line with each frame whose world
        differs from the one before, so every frame since the last line shows that line's world. The
        screen is read once the frame counter shows the frame after that line's frame presented (a
        count is written as its frame is about to be presented: N counted is N - 1 presented), and
        its world is known when no line was written until the read was done. While lines come with
        every frame (the computer's cue moving) the read waits; None when a line came while the
        screen was read: the world changed meanwhile, and what was read may show either."""
        def settled() -> Optional[int]:
            lines = self.trace_lines()
            last = self.trace.lines[-1] if lines else None
            if last is None or isinstance(last, Exit):
                return None
            return lines if self.frame() >= last.frame + 2 else None

        lines = self._wait("a frame presented after the trace's last line", settled,
                           f"the {self.name}'s program ended before a frame after its trace's last line",
                           every=0.1, frames=True)
        got = read()
        world = self.trace.last_summary()
        if self.trace_lines() != lines or world is None:
            return None
        return got, world

    def keep_grab(self, name: str, grab: Path) -> Picture:
        picture = load_picture(grab).crop(self.window)
        picture.save_png(self.case.shots_out / f"match-{name}.png")
        return picture

    def shot_picture(self, name: str) -> Picture:
        """One of the pictures the program saved in its shots folder (loading, frame)."""
        path = self.shots / f"{name}.bmp"
        if not path.is_file() or path.read_bytes()[:2] != b"BM":
            raise CaseFailure(f"no {name}.bmp")
        return load_picture(path)

    def shot_text(self, name: str) -> str:
        return (self.shots / name).read_text(encoding="latin-1").replace("\r", "")

    # ---- a failure ----

    def report(self) -> list[str]:
        """What a failure prints about this copy: the trace's last lines and the frame count, whether
        it runs, its threads twice 3 s apart, standard error, the error log and the profiles."""
        n = self.name
        self.trace.poll()
        out = [f"---- {n}: the trace's last lines", *self.trace.raw[-8:]]
        pids = self.pids()
        running = (f"runs ({procs.ticks(pids)} ticks of processor time)" if self.running() else "has ended")
        out.append(f"---- {n}: the last frame count: {self.frame()}; the program {running}")
        if pids:
            out.append(f"---- {n}: the program's threads (id, name, state, ticks, kernel wait), 3 s apart")
            for round_ in (1, 2):
                if round_ == 2:
                    time.sleep(3)
                out.append(f"  (load: {procs.load()})")
                out += [t.line() for t in procs.threads(self.pids())]
        out.append(f"---- {n}: standard error's last lines")
        out += self.stderr_text().splitlines()[-10:]
        out.append(f"---- {n}: the error log")
        out += self.error_log().splitlines()
        out.append(f"---- {n}: the player profiles")
        try:
            out += (self.storage / "players.txt").read_text(encoding="latin-1").splitlines()
        except FileNotFoundError:
            pass
        return out


def working(copies: Sequence[GameCopy]) -> Progress:
    """The rule of a wait before the programs' trace (before its frames a program writes none): it
    lasts while the copies' programs use processor time."""
    case = copies[0].case
    return Progress(case.limits, case.started, lambda: procs.ticks([pid for copy in copies for pid in copy.pids()]),
                    stalled="no processor time", watch=case.watch_copies)


def has_line(path: Path, line: str) -> None:
    """A file (CR LF or LF lines) holds that line."""
    lines = path.read_text(encoding="latin-1").replace("\r", "").split("\n")
    if line not in lines:
        print(path.read_text(encoding="latin-1"), flush=True)
        raise CaseFailure(f"{path} lacks the line: {line}")


