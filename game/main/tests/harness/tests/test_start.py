"""The pieces of the start command's cases that run without Wine: where windows lie, what xwininfo
says of one, a process's environment and Wine prefix, a prefix's desktop and its slow start, a
program's word on a pipe."""
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Callable

from harness import procs, waiting
from harness.display import parse_window_info
from harness.progress import Deadline
from harness.screen import Rect
from harness.wine import desktop_display, says, slow_desktop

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
        def stopped(pid: int) -> bool:
            return any(t.state == "T" for t in procs.threads([pid]))

        def eventually(what: str, done: Callable[[], bool]) -> None:
            waiting.wait(what, waiting.until(done), Deadline(60), 0.02)

        with tempfile.TemporaryDirectory() as folder:
            mine, other = Path(folder) / "mine", Path(folder) / "other"
            library = Path(folder) / "kernel32.dll"
            library.write_bytes(b"\0" * 4096)
            # A desktop process once its Windows code runs: the library mapped.
            mapped = ("import mmap, sys, time; f = open(sys.argv[1], 'rb'); m = mmap.mmap(f.fileno(), 0, "
                      "access=mmap.ACCESS_READ); print('up', flush=True); time.sleep(120)")
            with slow_desktop(mine, 1.0) as held:
                running = self.started_code(mapped, [str(library), "explorer.exe", "/desktop"],
                                            {"WINEPREFIX": str(mine)})
                starting = self.started("explorer.exe", {"WINEPREFIX": str(mine)})
                elsewhere = self.started_code(mapped, [str(library), "explorer.exe", "/desktop"],
                                              {"WINEPREFIX": str(other)})
                eventually("the running desktop process stopped", lambda: stopped(running))
                self.assertEqual(held, [running])
                self.assertFalse(stopped(starting), "a desktop process stopped before its Windows code ran")
                self.assertFalse(stopped(elsewhere), "a desktop process of another prefix stopped")
                eventually("the desktop process going on after the hold", lambda: not stopped(running))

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


if __name__ == "__main__":
    unittest.main()
