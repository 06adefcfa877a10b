"""A click meant for one copy's window is given only while that window is the one under the
pointer: two copies on one display, the joiner's window left over the host's (moved the wrong
window, or moved back), would otherwise take the host's clicks. Its press and release come where
they are meant although another program moves the display's pointer meanwhile."""
import unittest
from typing import Optional

from harness.case import Case
from harness.display import Display, top_window_at
from harness.gamecopy import GameCopy
from harness.progress import CaseFailure
from harness.tests.selftest import SelfTestCase

HOST_PID, JOIN_PID, OTHER_PID = 4101, 4102, 4103
# A click at 120,230 as xdotool is told it: the pointer there, then the press and the release, each
# with the pointer put there again.
CLICK_120_230 = ["mousemove 120 230", "mousemove 120 230 mousedown 1", "mousemove 120 230 mouseup 1"]


class FakeDisplay(Display):
    """A display whose pointer lies over the window of a given process; the X commands given are kept,
    and the buttons pressed and let go where the pointer was. Another program may put the pointer
    elsewhere (`moved_by_other`) while the click's window is looked for and while the button is down,
    as a Windows program does that gives the mouse back."""

    def __init__(self) -> None:
        super().__init__(":99")
        self.under_pointer: Optional[int] = None
        self.missed_looks = 0  # looks that find no window before the one under the pointer
        self.given: list[str] = []
        self.pointer_at = (0, 0)
        self.buttons: list[tuple[str, tuple[int, int]]] = []
        self.moved_by_other: Optional[tuple[int, int]] = None

    def xdotool(self, *args: str) -> str:
        self.given.append(" ".join(args))
        words = list(args)
        while words:
            command = words.pop(0)
            if command == "mousemove":
                self.pointer_at = (int(words.pop(0)), int(words.pop(0)))
            elif command in ("mousedown", "mouseup"):
                words.pop(0)
                self.buttons.append((command, self.pointer_at))
                if command == "mousedown" and self.moved_by_other:
                    self.pointer_at = self.moved_by_other
        return ""

    def pid_at(self, x: int, y: int) -> Optional[int]:
        if self.moved_by_other:
            self.pointer_at = self.moved_by_other
        if self.missed_looks:
            self.missed_looks -= 1
            return None
        return self.under_pointer


class FakeCopy(GameCopy):
    """A copy whose processes (the Wine launcher and the program) are given, as /proc would give them."""

    def __init__(self, case: Case, name: str, display: Display, pids: list[int]) -> None:
        super().__init__(case, name, display=display)
        self.fake_pids = pids

    def pids(self) -> list[int]:
        return self.fake_pids


class ClickTarget(SelfTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.display = FakeDisplay()
        self.host = FakeCopy(self.case, "host", self.display, [HOST_PID - 100, HOST_PID])
        self.join = FakeCopy(self.case, "join", self.display, [JOIN_PID - 100, JOIN_PID])
        self.host.click_patience = 0.5

    def test_the_click_goes_only_to_the_window_it_is_meant_for(self) -> None:
        cases = [
            (HOST_PID, None),
            (JOIN_PID, "would go to the join's window"),
            (OTHER_PID, "would go to a window of another program \\(process 4103\\)"),
            (None, "would go to no window of the game"),
        ]
        for under, refused in cases:
            with self.subTest(under=under):
                self.display.under_pointer = under
                self.display.given.clear()
                if refused is None:
                    self.host.click_at(120, 230)
                    self.assertEqual(self.display.given, CLICK_120_230)
                else:
                    with self.assertRaisesRegex(CaseFailure, f"click at 120,230 meant for the host's window {refused}"):
                        self.host.click_at(120, 230)
                    self.assertEqual(self.display.given, ["mousemove 120 230"])

    def test_a_look_that_misses_the_window_is_taken_again(self) -> None:
        # X's list of windows may lack one while Wine makes or ends another, as a page opens.
        self.display.under_pointer = HOST_PID
        self.display.missed_looks = 2
        self.host.click_at(120, 230)
        self.assertEqual(self.display.given, CLICK_120_230)

    def test_the_press_and_the_release_come_where_meant_though_another_program_moves_the_pointer(self) -> None:
        # The host has just hosted; its "Settings" is clicked at 506,421 while a Windows program on
        # the display gives its mouse back and puts the cursor where it took it, at 120,230, over
        # the host's "Network game" (which would leave the session).
        self.display.under_pointer = HOST_PID
        self.display.moved_by_other = (120, 230)
        self.host.click_at(506, 421)
        self.assertEqual(self.display.buttons, [("mousedown", (506, 421)), ("mouseup", (506, 421))])


# Two copies' windows as "xwininfo -root -children" lists them (the top one first): the joiner's
# (0xe00003) over the host's (0xa00003) at first, then moved right of it; Wine's small helper windows.
CHILDREN_OVER = """
xwininfo: Window id: 0x50d (the root window) (has no name)

  Root window id: 0x50d (the root window) (has no name)
  Parent window id: 0x0 (none)
     6 children:
     0xe00003 "Pool": ("pool.exe" "pool.exe")  600x450+4+23  +4+23
     0xe00004 "Default IME": ("pool.exe" "pool.exe")  1x1+0+0  +0+0
     0xa00003 "Pool": ("pool.exe" "pool.exe")  600x450+4+23  +4+23
     0xa00004 "Default IME": ("pool.exe" "pool.exe")  1x1+0+0  +0+0
     0x800014 (has no name): ()  1x1+-1+-1  +-1+-1
     0x400007 (has no name): ("explorer.exe" "explorer.exe")  1x1+0+0  +0+0
"""
CHILDREN_BESIDE = CHILDREN_OVER.replace("600x450+4+23  +4+23\n     0xe00004", "600x450+612+23  +612+23\n     0xe00004")
HOST, JOIN = 0xA00003, 0xE00003


class TopWindow(unittest.TestCase):
    def test_the_top_shown_window_at_a_point(self) -> None:
        cases: list[tuple[str, set[int], tuple[int, int], Optional[int]]] = [
            (CHILDREN_OVER, {HOST, JOIN}, (120, 230), JOIN),  # the joiner's window over the host's
            (CHILDREN_OVER, {HOST}, (120, 230), HOST),  # the joiner's not shown (yet, or any more)
            (CHILDREN_BESIDE, {HOST, JOIN}, (120, 230), HOST),
            (CHILDREN_BESIDE, {HOST, JOIN}, (700, 230), JOIN),
            (CHILDREN_BESIDE, {HOST, JOIN}, (608, 230), None),  # between the two
            (CHILDREN_BESIDE, {HOST, JOIN}, (603, 472), HOST),  # the host's last pixel
            (CHILDREN_BESIDE, {HOST, JOIN}, (604, 473), None),
            (CHILDREN_OVER, set(), (120, 230), None),
        ]
        for children, shown, (x, y), top in cases:
            with self.subTest(shown=sorted(shown), x=x, y=y, beside=children is CHILDREN_BESIDE):
                self.assertEqual(top_window_at(children, shown, x, y), None if top is None else str(top))


if __name__ == "__main__":
    unittest.main()
