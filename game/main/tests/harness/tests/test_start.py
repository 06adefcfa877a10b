"""The pieces of the start command's cases that run without Wine: where windows lie, what xwininfo
says of one, a process's environment and Wine prefix, a prefix's desktop and its slow start, a
program's word on a pipe, and the wait for the copies' windows against a stand-in for the start
command."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Iterable, Optional

from harness import procs, waiting
from harness.display import Display, parse_window_info
from harness.gamecopy import GameCopy
from harness.progress import Deadline, Ended, Limits
from harness.screen import Rect
from harness.startcommand import StartCommand
from harness.tests.selftest import SelfTestCase
from harness.wine import SOURCE_ROOT, desktop_display, says, slow_desktop

SCREEN = Rect(0, 0, 1280, 1024)
WINDOW = Rect(100, 50, 800, 600)


class WindowPlaces(unittest.TestCase):
    def test_a_window_on_the_screen_lies_within_it(self) -> None:
        for rect, within in ((WINDOW, True), (Rect(0, 0, 1280, 1024), True), (Rect(480, 424, 800, 600), True),
                             (Rect(481, 424, 800, 600), False), (Rect(480, 425, 800, 600), False),
                             (Rect(-1, 0, 800, 600), False), (Rect(0, -1, 800, 600), False)):
            with self.subTest(rect=rect):
                self.assertEqual(rect.within(SCREEN), within)

    def test_side_by_side_is_level_and_clear_to_one_side(self) -> None:
        for other, beside in ((Rect(924, 50, 800, 600), True),  # right, with a gap
                              (Rect(900, 50, 640, 480), True),  # right, touching
                              (Rect(-700, 50, 800, 600), True),  # left, touching
                              (Rect(899, 50, 800, 600), False),  # one pixel over
                              (Rect(924, 51, 800, 600), False),  # not level
                              (Rect(100, 698, 800, 600), False)):  # below
            with self.subTest(other=other):
                self.assertEqual(WINDOW.beside(other), beside)
                self.assertEqual(other.beside(WINDOW), beside)


XWININFO = """
xwininfo: Window id: 0x400003 "Pool"

  Absolute upper-left X:  924
  Absolute upper-left Y:  -12
  Relative upper-left X:  0
  Relative upper-left Y:  0
  Width: 800
  Height: 600
  Depth: 24
  Border width: 0
  -geometry 800x600+924-12
"""


class WindowInfo(unittest.TestCase):
    def test_the_absolute_corner_and_size(self) -> None:
        self.assertEqual(parse_window_info(XWININFO), Rect(924, -12, 800, 600))

    def test_a_window_that_says_no_size_has_no_place(self) -> None:
        self.assertIsNone(parse_window_info(XWININFO.replace("  Width: 800\n", "")))
        self.assertIsNone(parse_window_info(""))


class Processes(unittest.TestCase):
    def started(self, name: str, env: dict[str, str]) -> int:
        """A program that names `name` on its command line and runs with `env` until the test ends;
        its id once it runs (it says so)."""
        return self.started_code("import time; print('up', flush=True); time.sleep(120)", [name], env)

    def started_code(self, code: str, args: list[str], env: dict[str, str]) -> int:
        """Python running `code` with `args` and `env` until the test ends; its id once it says "up"."""
        program = subprocess.Popen([sys.executable, "-c", code, *args], env=env, stdout=subprocess.PIPE)
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        assert program.stdout is not None
        self.addCleanup(program.stdout.close)
        self.assertTrue(says(program.stdout, b"up", 60), "the program did not start")
        return program.pid

    def test_an_environment_read_as_proc_holds_it(self) -> None:
        self.assertEqual(procs.parse_environment(b"A=1\0B=x=y\0\0C=\0junk\0"), {"A": "1", "B": "x=y", "C": ""})

    def test_a_process_environment_and_its_prefix(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            mine, other = Path(folder) / "mine", Path(folder) / "other"
            name = f"tk-harness-{Path(folder).name}.exe"
            pid = self.started(name, {"WINEPREFIX": str(mine), "DISPLAY": ":7", "V": "a=b"})
            self.started(name, {"WINEPREFIX": str(other), "DISPLAY": ":8"})
            self.assertEqual(procs.environment(pid), {"WINEPREFIX": str(mine), "DISPLAY": ":7", "V": "a=b"})
            self.assertEqual(procs.pids_of_prefix(name, mine), [pid])
            self.assertEqual(procs.pids_of_prefix(name, Path(folder)), [])

    def test_a_prefix_desktop_is_on_its_own_explorer_display(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            mine, other, none = Path(folder) / "mine", Path(folder) / "other", Path(folder) / "none"
            self.started("explorer.exe", {"WINEPREFIX": str(other), "DISPLAY": ":8"})
            self.started("explorer.exe", {"WINEPREFIX": str(mine), "DISPLAY": ":7"})
            self.started("notepad.exe", {"WINEPREFIX": str(none), "DISPLAY": ":9"})
            self.assertEqual(desktop_display(mine), ":7")
            self.assertEqual(desktop_display(other), ":8")
            self.assertIsNone(desktop_display(none))

    def test_a_slow_desktop_is_held_once_it_runs_windows_code_and_goes_on_after_the_hold(self) -> None:
        """The desktop process that runs Windows code (the library mapped) is stopped and goes on once
        the hold has passed; one that has not loaded it yet, and one of another prefix, are left as
        they are. Each stand-in writes the time (the machine's monotonic clock) at which it went on
        after a stop to a file of its own: SIGCONT, which the hold's end sends only to those it
        stopped. A look at the process's state while it is stopped could miss the hold on a loaded
        machine, where a second can pass between two looks."""
        hold = 1.0
        with tempfile.TemporaryDirectory() as folder:
            mine, other = Path(folder) / "mine", Path(folder) / "other"
            library = Path(folder) / "kernel32.dll"
            library.write_bytes(b"\0" * 4096)

            def stand_in(maps: bool) -> str:
                """A desktop process, once its Windows code runs with `maps` (the library mapped)."""
                return ("import mmap, signal, sys, time\n"
                        "def went_on(signum, frame):\n"
                        "    with open(sys.argv[1], 'a') as f: f.write(f'{time.monotonic()}\\n')\n"
                        "signal.signal(signal.SIGCONT, went_on)\n"
                        + ("f = open(sys.argv[2], 'rb'); m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)\n"
                           if maps else "")
                        + "print('up', flush=True); time.sleep(120)")

            went_on = {name: Path(folder) / f"{name}-went-on" for name in ("running", "starting", "elsewhere")}

            def went_on_at(name: str) -> Optional[float]:
                """When the stand-in went on after a stop, once it has written it whole."""
                try:
                    text = went_on[name].read_text()
                except FileNotFoundError:
                    return None
                return float(text.split()[0]) if text.endswith("\n") else None

            started = time.monotonic()
            with slow_desktop(mine, hold) as held:
                running = self.started_code(stand_in(True), [str(went_on["running"]), str(library), "explorer.exe",
                                                             "/desktop"], {"WINEPREFIX": str(mine)})
                starting = self.started_code(stand_in(False), [str(went_on["starting"]), str(library), "explorer.exe"],
                                             {"WINEPREFIX": str(mine)})
                elsewhere = self.started_code(stand_in(True), [str(went_on["elsewhere"]), str(library), "explorer.exe",
                                                       "/desktop"], {"WINEPREFIX": str(other)})
                at = waiting.wait("the running desktop process going on after the hold", lambda: went_on_at("running"),
                                  Deadline(60), 0.02)
                self.assertEqual(held, [running])
            self.assertGreaterEqual(at, started + hold)
            self.assertFalse(went_on["starting"].exists(), "a desktop process stopped before its Windows code ran")
            self.assertFalse(went_on["elsewhere"].exists(), "a desktop process of another prefix stopped")
            self.assertNotIn(starting, held)
            self.assertNotIn(elsewhere, held)

    def test_a_gone_process_has_no_environment(self) -> None:
        program = subprocess.Popen(["true"])
        program.wait()
        self.assertEqual(procs.environment(program.pid), {})


class Says(unittest.TestCase):
    def said(self, script: str, seconds: float = 60) -> bool:
        program = subprocess.Popen(["sh", "-c", script], stdout=subprocess.PIPE)
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        assert program.stdout is not None
        self.addCleanup(program.stdout.close)
        return says(program.stdout, b"keeper up", seconds)

    def test_the_word_after_other_lines_and_split_between_writes(self) -> None:
        self.assertTrue(self.said("echo starting; printf 'keep'; sleep 0.3; echo 'er up'; exec sleep 120"))

    def test_a_program_that_ends_without_it(self) -> None:
        self.assertFalse(self.said("echo keeper; echo down"))

    def test_a_silent_program_is_given_up_on_in_time(self) -> None:
        before = time.monotonic()
        # The program ends by itself after 20 s: a wait without its bound would take that long.
        self.assertFalse(self.said("exec sleep 20", seconds=0.5))
        self.assertLess(time.monotonic() - before, 10)


class DesktopStart(unittest.TestCase):
    """scripts/wine-desktop.sh with stand-ins for wine (a desktop process that ends at once) and
    xdotool: each start that ended is named on standard error and in the error logs whose folder
    is there, and after the last one the game starts all the same."""

    def test_each_failed_start_is_named_in_the_error_logs(self) -> None:
        script = SOURCE_ROOT / "scripts" / "wine-desktop.sh"
        with tempfile.TemporaryDirectory() as folder:
            tools = Path(folder) / "bin"
            tools.mkdir()
            for name in ("wine", "xdotool"):
                (tools / name).write_text("#!/bin/sh\nexit 0\n")
                (tools / name).chmod(0o755)
            storage = Path(folder) / "game" / "Storage"
            storage.mkdir(parents=True)
            log, gone = storage / "errorlog.txt", Path(folder) / "gone" / "Storage" / "errorlog.txt"
            log.write_bytes(b"an earlier line\r\n")
            env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}", WINEPREFIX=str(Path(folder) / "prefix"),
                       DISPLAY=":97")
            run = subprocess.run(["bash", str(script), str(log), str(gone)], env=env, capture_output=True,
                                 timeout=60, text=True)
            self.assertEqual(run.returncode, 1, run.stderr)
            said = run.stderr.splitlines()
            self.assertEqual(len(said), 3, run.stderr)
            for n, line in enumerate(said, 1):
                self.assertRegex(line, rf"^The Wine desktop process of .*/prefix ended before it came up "
                                 rf"on :97 \(try {n} of 3\)")
            self.assertTrue(said[-1].endswith(": the game starts all the same."))
            logged = log.read_bytes().split(b"\r\n")
            self.assertEqual(logged[0], b"an earlier line")
            self.assertEqual(logged[-1], b"")
            self.assertEqual(len(logged), 5)
            for entry, text in zip(logged[1:4], said):
                self.assertRegex(entry.decode(), r"^## \d\d/\d\d/\d\d # \d\d:\d\d:\d\d ## wine-desktop\.sh # "
                                 + re.escape(text) + "$")
            self.assertFalse(gone.parent.exists(), "a log was written where no game's folder is")


# A stand-in for scripts/start-game.sh: it starts a copy a folder at once, each a program named by
# its folder's Pool.exe, and waits for them. A copy whose folder holds "fails" cannot start: it adds
# a line to its error log and ends with 1; the others run until the test ends.
START_GAME = r"""
for game; do "$PYTHON" -c "$COPY" "$game/Pool.exe" & done
wait
"""
COPY = r"""
import os, sys, time
folder = os.path.dirname(sys.argv[1])
if os.path.exists(os.path.join(folder, "fails")):
    with open(os.path.join(folder, "Storage", "errorlog.txt"), "ab") as log:
        log.write(b"## 01/02/26 # 10:00:00 ## CApplication::createWindowAndDevice # Direct3DCreate9 failed\r\n")
    sys.exit(1)
time.sleep(120)
"""


class CopiesDisplay(Display):
    """A display that shows one window for each copy given that runs, made by its program's
    process; X lists the last copy's window first."""

    def __init__(self, copies: dict[str, GameCopy]) -> None:
        super().__init__(":99")
        self.copies = copies

    def game_windows(self, pids: Iterable[int]) -> list[str]:
        mine = set(pids)
        return [window for window, copy in self.copies.items() if mine & set(copy.pids())]

    def game_window_ids(self) -> list[str]:
        return [window for window, copy in reversed(self.copies.items()) if copy.pids()]


class StartWindows(SelfTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.case.limits = Limits(stall=20, case=60)
        root = Path(self.case.work) / "root"
        (root / "scripts").mkdir(parents=True)
        (root / "scripts" / "start-game.sh").write_text(START_GAME)
        self.case.root = root
        self.case.env = dict(self.case.env, PYTHON=sys.executable, COPY=COPY)
        self.first, self.second = (GameCopy(self.case, name) for name in ("first", "second"))
        for copy in (self.first, self.second):
            copy.storage.mkdir(parents=True)

    def started(self) -> StartCommand:
        start = StartCommand([self.first, self.second])

        def stop() -> None:
            os.killpg(start.process.pid, signal.SIGKILL)
            start.process.wait()

        self.addCleanup(stop)
        return start

    def test_each_copy_its_own_window(self) -> None:
        display = CopiesDisplay({"0xa00003": self.first, "0xe00003": self.second})
        start = self.started()
        self.assertEqual(start.wait_windows(display), ["0xa00003", "0xe00003"])

    def test_the_second_copy_window_is_not_the_first_one_that_has_ended(self) -> None:
        """The first copy cannot start; the second runs and shows its window. The wait for the first
        one's window fails at once, naming it and its error log's line: taking the second's window
        for the first's, it would wait for a second window until the case's limit."""
        (self.first.folder / "fails").touch()
        display = CopiesDisplay({"0xe00003": self.second})
        start = self.started()
        with self.assertRaisesRegex(Ended, "^the first's program has ended, while the case waited for: the window of "
                                           "first; the last lines of its error log:\n  ## .* # Direct3DCreate9 "
                                           "failed$"):
            start.wait_windows(display)


if __name__ == "__main__":
    unittest.main()
