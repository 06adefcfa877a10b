"""A copy waited on and given input against a stand-in for the game: a program that writes the
trace and the frame counter as the game does and takes (or drops) the clicks it is given. Every
wait fails at once when a copy that the case lets run has ended."""
import contextlib
import io
import subprocess
import sys
import unittest
from typing import Callable

from harness import procs, waiting
from harness.gamecopy import GameCopy
from harness.progress import CaseFailure, Deadline, Ended, Limits
from harness.tests.selftest import SelfTestCase

# Presents a frame every 10 ms (its count once every 100 ms, as the game's counter once a second)
# and traces the menu, with one line at frame 50 where only the cue moved, and another where it moves
# once the file "move-cue" is in its folder; a click is a file "click-N" there. It drops the first click, as X or a page not yet ready may, and takes
# the second: the pop-up opens. It ends at the file "quit", or at the second of the inputs
# "quit-N" (the first dropped), as the file "ending" says: its exit line and exit status 0, or
# that line and then killed (as Wine may kill a program that has returned), or killed before it,
# or no exit line, or the exit line of another code.
STAND_IN = r"""
import os, signal, sys, time
folder = sys.argv[1]
storage = os.path.join(folder, "Storage")
trace = open(os.path.join(storage, "trace.txt"), "w")
frames = open(os.path.join(storage, "trace-frames.txt"), "w")
def line(frame, modal, cue):
    trace.write(f"trace frame={frame} state=1 modal={modal} cue={cue:.2f} yaw=0.00\r\n"); trace.flush()
line(0, "-", 0.15)
frame, modal, moved = 0, "-", False
while not os.path.exists(os.path.join(folder, "quit")) and not os.path.exists(os.path.join(folder, "quit-2")):
    frame += 1
    if frame % 10 == 0:
        frames.write(f"frame={frame}\r\n"); frames.flush()
    if frame == 50:
        line(frame, modal, 0.2)  # the cue drifts: a new line, but no sign of an input
    if not moved and os.path.exists(os.path.join(folder, "move-cue")):
        moved = True
        line(frame, modal, 0.3)
    if modal == "-" and os.path.exists(os.path.join(folder, "click-2")):
        modal = "popup_player_edit"
        line(frame, modal, 0.15)
    time.sleep(0.01)
try:
    ending = open(os.path.join(folder, "ending")).read()
except OSError:
    ending = "exit line"
if ending in ("exit line", "exit line, killed"):
    trace.write("exit code=0\r\n")
elif ending == "exit line of 3":
    trace.write("exit code=3\r\n")
trace.flush()
if ending.endswith("killed"):
    os.kill(os.getpid(), signal.SIGKILL)
"""

# A program that cannot start, as the game without Direct3D: it adds a line to its error log (in the
# Storage of the folder its first argument names) and ends with 1.
CANNOT_START = r"""
import os, sys
with open(os.path.join(sys.argv[1], "Storage", "errorlog.txt"), "ab") as log:
    log.write(b"## 01/02/26 # 10:00:00 ## CApplication::createWindowAndDevice # Direct3DCreate9 failed\r\n")
sys.exit(1)
"""
EARLIER_LINE = b"## 01/01/26 # 09:00:00 ## earlier # a line of an earlier run\r\n"
FAILED_LINE = "  ## 01/02/26 # 10:00:00 ## CApplication::createWindowAndDevice # Direct3DCreate9 failed"


class StandIn(SelfTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.case.limits = Limits(stall=20, case=60)
        self.stand_ins: list[GameCopy] = []
        self.copy = self.start("game")
        self.clicks = 0
        self.quits = 0
        self.out = io.StringIO()

    def start(self, name: str) -> GameCopy:
        """A stand-in, started and watched as `start` starts a copy."""
        copy = GameCopy(self.case, name)
        copy.storage.mkdir(parents=True)
        copy.watch(own_process=True)
        copy.process = subprocess.Popen([sys.executable, "-c", STAND_IN, str(copy.folder), str(copy.folder / "Pool.exe")])
        self.stand_ins.append(copy)
        return copy

    def cannot_start(self, name: str, own_process: bool) -> GameCopy:
        """A watched copy whose error log holds a line of an earlier run, and whose program ends at once
        with a line of its own: started by `start` (`own_process`), or, by the start command, run to
        its end before any wait looks."""
        copy = GameCopy(self.case, name)
        copy.storage.mkdir(parents=True)
        (copy.storage / "errorlog.txt").write_bytes(EARLIER_LINE)
        copy.watch(own_process)
        program = [sys.executable, "-c", CANNOT_START, str(copy.folder), str(copy.folder / "Pool.exe")]
        if own_process:
            copy.process = subprocess.Popen(program)
            self.addCleanup(copy.process.wait)
        else:
            subprocess.run(program)
        return copy

    def tearDown(self) -> None:
        for copy in self.stand_ins:
            (copy.folder / "quit").touch()
            assert copy.process is not None
            copy.process.wait(timeout=30)

    def click(self) -> None:
        self.clicks += 1
        (self.copy.folder / f"click-{self.clicks}").touch()

    def quit(self) -> None:
        self.quits += 1
        (self.copy.folder / f"quit-{self.quits}").touch()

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

    def test_the_screen_is_read_with_the_world_of_its_frame_or_not_at_all(self) -> None:
        """A read of the screen is given with the trace's last summary when it was done after the
        frame after that line's was presented, and no line came until it was done; a read while the
        world changed (a line came meanwhile) is given with none."""
        self.copy.wait_for("the cue's line at frame 50", lambda: self.copy.trace.first_summary({"cue": "0.20"}))
        frames: list[int] = []

        def read_while_the_cue_moves() -> str:
            (self.copy.folder / "move-cue").touch()
            self.copy.wait_for("the cue's move", lambda: self.copy.trace.first_summary({"cue": "0.30"}))
            return "picture"

        def read() -> str:
            frames.append(self.copy.frame())
            return "picture"

        self.assertIsNone(self.copy.pinned(read_while_the_cue_moves))
        pinned = self.copy.pinned(read)
        assert pinned is not None
        picture, world = pinned
        self.assertEqual((picture, world["cue"]), ("picture", "0.30"))
        self.assertGreaterEqual(frames[0], world.frame + 2)

    def test_the_end_the_exit_status_and_the_exit_line(self) -> None:
        self.copy.wait_trace(modal="-")
        (self.copy.folder / "quit").touch()
        self.assertEqual(self.copy.wait_end(), 0)
        exit_line = self.copy.trace.exit_line()
        assert exit_line is not None
        self.assertEqual(exit_line.code, 0)

    def test_a_quit_the_game_did_not_take_is_given_again_until_it_ends(self) -> None:
        self.copy.wait_trace(modal="-")
        self.copy.give("quit", self.quit)
        with contextlib.redirect_stdout(self.out):
            self.assertEqual(self.copy.wait_end(), 0)
        self.assertEqual(self.quits, 2)
        self.assertIn("repeat: waiting for game to end: quit; (the trace unchanged", self.out.getvalue())

    def test_a_clean_exit_is_status_0_and_the_exit_line_of_0(self) -> None:
        endings = [
            ("exit line", None),
            ("exit line, killed", None),  # the status 137 read as the exit line's code
            ("killed", "the game-killed's Pool.exe exited with 137"),
            ("no exit line", "the game-no-exit-line's trace does not end with the exit line"),
            ("exit line of 3", "the game-exit-line-of-3's trace does not end with the exit line"),
        ]
        for ending, failure in endings:
            with self.subTest(ending=ending):
                copy = self.start("game-" + ending.replace(",", "").replace(" ", "-"))
                copy.wait_trace(modal="-")
                (copy.folder / "ending").write_text(ending)
                (copy.folder / "quit").touch()
                with contextlib.redirect_stdout(self.out):
                    if failure is None:
                        copy.expect_clean_exit()
                    else:
                        with self.assertRaisesRegex(CaseFailure, f"^{failure}$"):
                            copy.expect_clean_exit()
        self.assertIn("(Wine killed the process after it had returned 0)", self.out.getvalue())

    def test_the_waits_end_when_the_program_has_ended(self) -> None:
        self.copy.wait_trace(modal="-")
        (self.copy.folder / "quit").touch()
        self.assertEqual(self.copy.wait_end(), 0)
        # Ended, not stalled (which would say "did not reach ... no progress" 20 s later).
        waits: list[tuple[Callable[[], object], str]] = [
            (lambda: self.copy.wait_trace(modal="popup_net_lost"), "ended before it reached: modal=popup_net_lost"),
            (lambda: self.copy.wait_shot(1), "ended without the shot line of shot 1"),
            (lambda: self.copy.wait_frames(5), "ended"),
            (lambda: self.copy.wait_change("modal", "-", 1000), "ended"),
        ]
        for wait, failure in waits:
            with self.subTest(failure=failure):
                with self.assertRaisesRegex(CaseFailure, f"^the game's program {failure}; its error log holds no line "
                                                         "of this run$"):
                    wait()

    def test_a_wait_fails_at_once_when_another_copy_has_ended(self) -> None:
        """A wait on the one copy, whose frames go on, fails as soon as the other copy's program has
        ended, naming it, its exit status and the line this run wrote to its error log; without the
        watch it would wait out the case's limit (60 s) and fail as a Stall."""
        self.copy.wait_frames(5)
        for own_process, status in ((True, r" \(exit status 1\)"), (False, "")):
            with self.subTest(own_process=own_process):
                ended = self.cannot_start(f"ended-{own_process}", own_process)
                with self.assertRaisesRegex(Ended, f"^the {ended.name}'s program has ended{status}, while the case "
                                                   "waited for: 100000 more frames; the last lines of its error "
                                                   f"log:\n{FAILED_LINE}$"):
                    self.copy.wait_frames(100_000)
                # Told once: the waits go on.
                self.assertFalse(ended.watched)
                self.copy.wait_frames(2)

    def test_a_copy_that_the_case_lets_end_fails_no_wait(self) -> None:
        quitting, killed = self.start("quitting"), self.start("killed")
        quitting.wait_trace(modal="-")
        (quitting.folder / "quit").touch()
        self.assertEqual(quitting.wait_end(), 0)
        with contextlib.redirect_stdout(self.out):
            killed.kill()
        self.copy.wait_frames(3)

    def test_a_copy_of_the_start_command_has_ended_once_it_was_seen_running(self) -> None:
        """The start command starts a second copy only once the first one's window shows: until a
        look sees it running, a copy that has written nothing to its log is not ended."""
        later = GameCopy(self.case, "later")
        later.storage.mkdir(parents=True)
        later.watch()
        later.check_running("the window of later")
        program = subprocess.Popen([sys.executable, "-c", STAND_IN, str(later.folder), str(later.folder / "Pool.exe")])
        self.addCleanup(program.wait)
        later.wait_working("its start", later.running)
        later.check_running("the window of later")
        (later.folder / "quit").touch()
        program.wait()
        with self.assertRaisesRegex(Ended, "^the later's program has ended, while the case waited for: the window of "
                                           "later; its error log holds no line of this run$"):
            later.check_running("the window of later")

    def test_a_copy_of_the_start_command_runs_on_while_its_command_line_no_longer_names_it(self) -> None:
        """As a program starts, Wine moves its command line in place, and a look at that moment finds
        the program's name whole in neither place: a process once seen as the copy's is the copy's
        until it has ended. The stand-in's command line names the copy's program until it is told to
        take another one."""
        later = GameCopy(self.case, "later")
        later.storage.mkdir(parents=True)
        later.watch()
        path, renamed = later.folder / "Pool.exe", later.folder / "renamed"
        program = subprocess.Popen(["bash", "-c", 'while [ ! -e "$1" ]; do sleep 0.05; done; exec -a other sleep 120',
                                    str(path), str(renamed)])
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        later.wait_working("its start", later.running)
        renamed.touch()
        waiting.wait("the stand-in's other command line", waiting.until(lambda: not procs.pids_with(str(path))),
                     Deadline(60), 0.02)
        self.assertTrue(later.running())
        later.check_running("the window of later")
        program.kill()
        program.wait()
        with self.assertRaisesRegex(Ended, "^the later's program has ended, while the case waited for"):
            later.check_running("the window of later")

    def before_its_trace(self, name: str, program: str) -> GameCopy:
        """A copy whose program writes no trace: it runs `program`."""
        copy = GameCopy(self.case, name)
        copy.folder.mkdir()
        copy.process = subprocess.Popen([sys.executable, "-c", program, str(copy.folder), str(copy.folder / "Pool.exe")])
        self.addCleanup(copy.process.wait)
        self.addCleanup(copy.process.kill)
        return copy

    def test_before_its_trace_a_program_that_uses_no_processor_time_stalls(self) -> None:
        idle = self.before_its_trace("idle", "import time; time.sleep(60)")
        self.case.limits = Limits(stall=1, case=10)
        with self.assertRaisesRegex(CaseFailure, r"^the program did not reach: its frames \(no processor time for 1 s\)$"):
            idle.wait_working("its frames", lambda: False)
        with contextlib.redirect_stdout(self.out):
            idle.kill()
        self.assertFalse(idle.running())

    def test_before_its_trace_a_program_that_uses_processor_time_is_waited_for(self) -> None:
        # It computes for 3 s of processor time, twice the stall limit, and then says it is done.
        busy = self.before_its_trace("busy", "import os, sys, time\nwhile time.process_time() < 3: pass\n"
                                             "open(os.path.join(sys.argv[1], 'done'), 'w').close()\ntime.sleep(60)")
        self.case.limits = Limits(stall=1.5, case=60)
        busy.wait_working("its frames", (busy.folder / "done").exists)

    def test_a_wait_for_what_never_comes_gives_up_after_the_stall_limit(self) -> None:
        # The stand-in starts under the set-up's limits: a loaded machine may take more than a
        # second to start a Python program.
        self.copy.wait_frames(5)
        self.case.limits = Limits(stall=1, case=60)
        # The stand-in's trace stops once it has shown its menu: no progress for a second.
        with self.assertRaisesRegex(CaseFailure, r"the program did not reach: modal=popup_net_lost \(no progress"):
            self.copy.wait_trace(modal="popup_net_lost")


if __name__ == "__main__":
    unittest.main()
