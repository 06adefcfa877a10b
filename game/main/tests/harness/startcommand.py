"""The start command (scripts/start-game.sh) as a person runs it from a terminal: on the folders of
laid-out copies, in a session of its own (a Ctrl-C there reaches its process group), its output
kept, with the unattended mode on for every copy it starts."""
from __future__ import annotations

import os
import shutil
import signal
import subprocess
from pathlib import Path
from typing import Callable, Optional, Sequence

from . import waiting
from .display import Display
from .gamecopy import GameCopy, working
from .progress import CaseFailure
from .wine import windows_path


class StartCommand:
    """Starts the command at once on the copies' folders (two: the second copy beside the first, as
    run-game.sh --second starts them). The copies save their shots in `shots` (by default the first
    copy's shots folder), made fresh, and hold their window open after `frames` frames until "close"
    shows there; with `trace` they write the world trace. Without `display` the command runs on a
    virtual display of its own. Its output goes to start.log in the shots folder's parent (the first
    copy's folder). With `build_root`, the player's command (scripts/run-game.sh, with --second for
    two copies) runs in place of start-game.sh, with that folder for its TK_BUILD_DIR_ROOT: it builds
    and lays out the copies' folders itself. Its copies are watched (GameCopy.watch: every wait fails
    once one has ended) until the case closes them, presses Ctrl-C or waits for the command's end; a
    copy that runs already (a start refused) is left as it is. Whatever it started ends with the case
    (Case.clean_up ends every program of the work folder)."""

    def __init__(self, copies: Sequence[GameCopy], frames: int = 5, trace: bool = False,
                 display: bool = True, shots: Optional[Path] = None, build_root: Optional[Path] = None) -> None:
        self.copies = list(copies)
        self.first = self.copies[0]
        self.case = self.first.case
        self.shots = shots or self.first.shots
        shutil.rmtree(self.shots, ignore_errors=True)
        self.shots.mkdir(parents=True)
        self.log = self.shots.parent / "start.log"
        env = dict(self.first.env, POOL_SMOKE_DIR=windows_path(self.shots), POOL_SMOKE_FRAMES=str(frames),
                   POOL_SMOKE_HOLD="1")
        if trace:
            env["POOL_TRACE"] = "1"
        if not display:
            env.pop("DISPLAY", None)
        self.watched = [copy for copy in self.copies if not copy.watched]
        for copy in self.watched:
            copy.watch()
        scripts = self.case.root / "scripts"
        if build_root is None:
            command = [str(scripts / "start-game.sh"), *(str(c.folder) for c in self.copies)]
        else:
            command = [str(scripts / "run-game.sh"), *(["--second"] if len(self.copies) > 1 else [])]
            env["TK_BUILD_DIR_ROOT"] = str(build_root)
        # A terminal's program takes Ctrl-C: SIGINT is not left ignored by whatever started the test.
        with open(self.log, "wb") as out:
            self.process = subprocess.Popen(["env", "--default-signal=INT", "bash", *command], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                            start_new_session=True)

    def ended(self) -> bool:
        return self.process.poll() is not None

    def output(self) -> str:
        return self.log.read_text(errors="replace")

    def let_end(self) -> None:
        """The copies it started may end from now on."""
        for copy in self.watched:
            copy.let_end()

    def close(self) -> None:
        """Lets the held copies close (after their frames, if they have not shown them yet)."""
        self.let_end()
        (self.shots / "close").touch()

    def interrupt(self) -> None:
        """Ctrl-C at the command's terminal: SIGINT to its process group."""
        self.let_end()
        os.killpg(self.process.pid, signal.SIGINT)

    def _check_running(self, what: str) -> None:
        """Fails once the command has ended: as a copy's end (Ended, its error log's lines) when a
        copy it started has ended, else as the command's."""
        if self.ended():
            self.case.log(self.output())
            self.case.watch_copies(what)
            raise CaseFailure(f"the start command ended before {what}")

    def wait_frames(self) -> None:
        """Waits until the first copy has presented its frames (its client area written); fails when
        the command ends first."""
        window = self.shots / "window.txt"

        def presented() -> bool:
            if window.is_file() and window.stat().st_size > 0:
                return True
            self._check_running("the game's frames")
            return False

        self.case.step = f"waiting for the frames of {self.first.name}"
        waiting.wait("its frames", waiting.until(presented), working(self.copies), 0.25)

    def wait_windows(self, display: Display) -> list[str]:
        """Waits until the display shows a window of each copy, in turn; each copy's window (the
        first one found), in the copies' order. A window is a copy's by the process that made it:
        the first copy's window is never one that the second copy showed, which starts when the
        first one's window shows, or when the first one has ended."""
        windows: list[str] = []
        for copy in self.copies:
            what = f"the window of {copy.name}"

            def shown() -> Optional[str]:
                found = display.game_windows(copy.pids())
                if found:
                    return found[0]
                self._check_running(what)
                return None

            self.case.step = f"waiting for {what}"
            windows.append(waiting.wait(what, shown, working(self.copies), 0.25))
        return windows

    def wait_end(self, meanwhile: Callable[[], None] = waiting.nothing) -> int:
        """Waits for the command's end (while its copies run, their processor time shows progress;
        `meanwhile` may fail at every look) and prints its output; its exit status (128 + N when
        ended by signal N)."""
        self.let_end()
        self.case.step = "waiting for the start command to end"

        def ended() -> bool:
            meanwhile()
            return self.ended()

        try:
            waiting.wait("the start command's end", waiting.until(ended), working(self.copies), 0.25)
        finally:
            self.case.log(self.output())
        code = self.process.wait()
        return 128 - code if code < 0 else code
