import unittest

from harness.inputs import Input, InputConfirmation, TraceState
from harness.progress import Limits, Progress, Stall

AIMING = "state=2 held=0 modal=-"


class FakeGame:
    """A copy's trace as the rule reads it, moved on by hand."""

    def __init__(self) -> None:
        self.key = AIMING
        self.lines = 10
        self.frame = 100
        self.time = 0.0
        self.given: list[str] = []

    def state(self) -> TraceState:
        return TraceState(self.key, self.lines, self.frame, self.time)

    def later(self, frames: int, seconds: float, lines: int = 0) -> None:
        self.frame += frames
        self.time += seconds
        self.lines += lines


class Confirmation(unittest.TestCase):
    def setUp(self) -> None:
        self.log: list[str] = []
        self.inputs = InputConfirmation(Limits(), self.log.append)
        self.game = FakeGame()

    def give(self, what: str = "click", owner: str = "host", toggle: bool = False) -> None:
        self.inputs.give(owner, Input(what, lambda: self.game.given.append(what)), self.game.state(),
                         self.game.state, toggle)

    def check(self, owner: str = "host") -> bool:
        return self.inputs.check(owner, self.game.state(), "a step", "modal=popup", self.game.state)

    def test_an_input_is_given_at_once(self) -> None:
        self.give()
        self.assertEqual(self.game.given, ["click"])

    def test_given_again_only_after_enough_frames_and_seconds(self) -> None:
        self.give()
        self.game.later(29, 10)
        self.assertFalse(self.check())
        self.game.later(1, -9)  # 30 frames but 1 s
        self.assertFalse(self.check())
        self.game.later(0, 1)
        self.assertTrue(self.check())
        self.assertEqual(self.game.given, ["click", "click"])
        self.assertEqual(len(self.log), 1)
        self.assertTrue(self.log[0].startswith("repeat: a step: click; (the trace unchanged 30 frames and 2 s later, "
                                               "waiting for: modal=popup)"), self.log[0])

    def test_every_input_since_the_last_confirmed_one_is_given_again_in_order(self) -> None:
        self.give("row")
        self.give("add")
        self.game.later(30, 2)
        self.assertTrue(self.check())
        self.assertEqual(self.game.given, ["row", "add", "row", "add"])

    def test_the_cue_and_the_aim_moving_do_not_confirm_an_input(self) -> None:
        # The key leaves out the fields that move with no input (see Summary.key); a summary whose
        # cue or yaw changed has the same key, so the input is given again.
        self.give()
        self.game.later(30, 2)
        self.assertTrue(self.check())

    def test_a_changed_summary_is_not_given_again(self) -> None:
        self.give()
        self.game.key = "state=2 held=0 modal=popup"
        self.game.later(300, 20, lines=0)
        self.assertFalse(self.check())
        self.assertEqual(self.game.given, ["click"])

    def test_new_lines_restart_the_count(self) -> None:
        self.give()
        self.game.later(29, 5, lines=2)  # an earlier button's late lines, back where they were
        self.assertFalse(self.check())
        self.game.later(29, 5)
        self.assertFalse(self.check())
        self.game.later(1, 0)
        self.assertTrue(self.check())

    def test_a_toggle_taken_twice_is_given_again_despite_the_new_lines(self) -> None:
        self.give("Escape", toggle=True)
        self.game.later(30, 2, lines=2)
        self.assertTrue(self.check())
        self.assertEqual(self.game.given, ["Escape", "Escape"])

    def test_at_most_three_times_again(self) -> None:
        self.give()
        for _ in range(5):
            self.game.later(30, 2)
            self.check()
        self.assertEqual(len(self.game.given), 4)
        self.assertEqual(len(self.log), 3)

    def test_taken_ends_the_inputs(self) -> None:
        self.give()
        self.inputs.taken()
        self.game.later(30, 2)
        self.assertFalse(self.check())

    def test_an_input_to_another_copy_ends_the_first_copys(self) -> None:
        self.give(owner="host")
        self.give("other", owner="join")
        self.game.later(30, 2)
        self.assertFalse(self.check("host"))
        self.assertTrue(self.check("join"))
        self.assertEqual(self.game.given, ["click", "other", "other"])


class Waiting(unittest.TestCase):
    def setUp(self) -> None:
        self.now = 0.0
        self.token = 0

    def progress(self, limits: Limits, start: float = 0.0) -> Progress:
        return Progress(limits, start, lambda: self.token, lambda: self.now)

    def test_a_wait_lasts_while_the_game_makes_progress(self) -> None:
        wait = self.progress(Limits(stall=120, case=1000))
        for _ in range(8):
            self.now += 100
            self.token += 1
            wait.check("the end")
        self.now += 119
        wait.check("the end")
        self.now += 1
        with self.assertRaisesRegex(Stall, r"the program did not reach: the end \(no progress for 120 s\)"):
            wait.check("the end")

    def test_the_case_has_a_limit_of_its_own(self) -> None:
        wait = self.progress(Limits(stall=120, case=1000), start=-990)
        self.now += 10
        self.token += 1
        with self.assertRaisesRegex(Stall, r"\(the case ran 1000 s\)"):
            wait.check("the end")


if __name__ == "__main__":
    unittest.main()
