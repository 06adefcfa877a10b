"""The start command (scripts/start-game.sh) as a person runs it from a terminal: on the folders of
laid-out copies, in a session of its own (a Ctrl-C there reaches its process group), its output
kept, with the unattended mode on for every copy it starts."""
from __future__ import annotations

import os
import shutil
import signal
import subprocess
from pathlib import Path
from typing import Optional, Sequence

from .gamecopy import GameCopy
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
    and lays out the copies' folders itself. Whatever it started ends with the case (Case.clean_up
    ends every program of the work folder)."""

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

    def close(self) -> None:
        """Lets the held copies close (after their frames, if they have not shown them yet)."""
        (self.shots / "close").touch()

    def interrupt(self) -> None:
        """Ctrl-C at the command's terminal: SIGINT to its process group."""
        os.killpg(self.process.pid, signal.SIGINT)

    def wait_frames(self) -> None:
        """Waits until the first copy has presented its frames (its client area written); fails when
        the command ends first."""
        window = self.shots / "window.txt"

        def presented() -> bool:
            if window.is_file() and window.stat().st_size > 0:
                return True
            if self.ended():
                self.case.log(self.output())
                raise CaseFailure("the start command ended before the game's frames")
            return False

        self.case.step = f"waiting for the frames of {self.first.name}"
        self.first.wait_working("its frames", presented)

    def wait_end(self) -> int:
        """Waits for the command's end (while the first copy runs, its processor time shows
        progress) and prints its output; its exit status (128 + N when ended by signal N)."""
        self.case.step = "waiting for the start command to end"
        try:
            self.first.wait_working("the start command's end", self.ended)
        finally:
            self.case.log(self.output())
        code = self.process.wait()
        return 128 - code if code < 0 else code
