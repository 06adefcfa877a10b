"""A copy waited on and given input against a stand-in for the game: a program that writes the
trace and the frame counter as the game does and takes (or drops) the clicks it is given."""
import contextlib
import io
import subprocess
import sys
import unittest

from harness.gamecopy import GameCopy
from harness.progress import CaseFailure, Limits
from harness.tests.selftest import SelfTestCase

# Presents a frame every 10 ms (its count once every 100 ms, as the game's counter once a second)
# and traces the menu, with one line at frame 50 where only the cue moved; a click is a file
# "click-N" in its folder. It drops the first click, as X or a page not yet ready may, and takes
# the second: the pop-up opens.
STAND_IN = r"""
import os, sys, time
folder = sys.argv[1]
storage = os.path.join(folder, "Storage")
trace = open(os.path.join(storage, "trace.txt"), "w")
frames = open(os.path.join(storage, "trace-frames.txt"), "w")
def line(frame, modal, cue):
    trace.write(f"trace frame={frame} state=1 modal={modal} cue={cue:.2f} yaw=0.00\r\n"); trace.flush()
line(0, "-", 0.15)
frame, modal = 0, "-"
while not os.path.exists(os.path.join(folder, "quit")):
    frame += 1
    if frame % 10 == 0:
        frames.write(f"frame={frame}\r\n"); frames.flush()
    if frame == 50:
        line(frame, modal, 0.2)  # the cue drifts: a new line, but no sign of an input
    if modal == "-" and os.path.exists(os.path.join(folder, "click-2")):
        modal = "popup_player_edit"
        line(frame, modal, 0.15)
    time.sleep(0.01)
trace.write("exit code=0\r\n")
"""


class StandIn(SelfTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.case.limits = Limits(stall=20, case=60)
        self.copy = GameCopy(self.case, "game")
        self.copy.storage.mkdir(parents=True)
        self.clicks = 0
        self.copy.process = subprocess.Popen([sys.executable, "-c", STAND_IN, str(self.copy.folder),
                                              str(self.copy.folder / "Pool.exe")])
        self.out = io.StringIO()

    def tearDown(self) -> None:
        (self.copy.folder / "quit").touch()
        assert self.copy.process is not None
        self.copy.process.wait(timeout=30)

    def click(self) -> None:
        self.clicks += 1
        (self.copy.folder / f"click-{self.clicks}").touch()

    def test_a_dropped_click_is_given_again_until_the_trace_shows_it(self) -> None:
        self.copy.wait_trace(modal="-")
        self.copy.give("click new", self.click)
        with contextlib.redirect_stdout(self.out):
            line = self.copy.wait_trace(modal="popup_player_edit")
        self.assertEqual(line["modal"], "popup_player_edit")
        self.assertEqual(self.clicks, 2)
        log = self.out.getvalue()
        self.assertEqual(log.count("repeat: "), 1, log)
        self.assertIn("repeat: start-up: click new; (the trace unchanged", log)
        self.assertIn("waiting for: modal=popup_player_edit)", log)

    def test_the_end_the_exit_status_and_the_exit_line(self) -> None:
        self.copy.wait_trace(modal="-")
        (self.copy.folder / "quit").touch()
        self.assertEqual(self.copy.wait_end(), 0)
        exit_line = self.copy.trace.exit_line()
        assert exit_line is not None
        self.assertEqual(exit_line.code, 0)

    def test_a_wait_for_what_never_comes_gives_up_after_the_stall_limit(self) -> None:
        self.case.limits = Limits(stall=1, case=60)
        self.copy.wait_frames(5)
        # The stand-in's trace stops once it has shown its menu: no progress for a second.
        with self.assertRaisesRegex(CaseFailure, r"the program did not reach: modal=popup_net_lost \(no progress"):
            self.copy.wait_trace(modal="popup_net_lost")


if __name__ == "__main__":
    unittest.main()
