import unittest

from harness.gametrace import Summary, parse_line
from harness.inputs import Input, InputConfirmation, TraceState
from harness.progress import Limits

AIMING = parse_line("trace frame=100 state=2 held=0 modal=- cue=0.15 yaw=0.00 camera=0")


class FakeGame:
    """A copy's trace as the rule reads it (the last summary's key, as GameCopy.trace_state gives it),
    moved on by hand."""

    def __init__(self) -> None:
        assert isinstance(AIMING, Summary)
        self.line = AIMING
        self.lines = 10
        self.frame = 100
        self.time = 0.0
        self.given: list[str] = []

    def state(self) -> TraceState:
        return TraceState(self.line.key(), self.lines, self.frame, self.time)

    def later(self, frames: int, seconds: float, lines: int = 0) -> None:
        self.frame += frames
        self.time += seconds
        self.lines += lines

    def show(self, **fields: str) -> None:
        """A new summary line: the last one with the fields given changed."""
        changed = dict(self.line.fields, **fields)
        self.line = Summary(self.frame, changed, " ".join(["trace", f"frame={self.frame}",
                                                           *(f"{k}={v}" for k, v in changed.items())]))
        self.lines += 1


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
        # A line in which only the cue's draw and the aim's direction changed (the computer's cue,
        # the pointer's drift) is a new line, which restarts the count, but shows no input taken.
        self.give()
        self.game.later(5, 1)
        self.game.show(cue="0.33", yaw="2.10")
        self.assertFalse(self.check())
        self.game.later(30, 2)
        self.assertTrue(self.check())
        self.assertEqual(self.game.given, ["click", "click"])

    def test_a_changed_summary_is_not_given_again(self) -> None:
        for field, value in (("modal", "popup_player_edit"), ("held", "4"), ("camera", "1")):
            with self.subTest(field=field):
                self.setUp()
                self.give()
                self.game.show(**{field: value})
                self.game.later(300, 20)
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


if __name__ == "__main__":
    unittest.main()
