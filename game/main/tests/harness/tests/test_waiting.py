"""The one wait (waiting.wait) and its rules that give up (progress.Progress, progress.Deadline, and
their watch), on a clock that moves only when the wait sleeps."""
import unittest
from typing import Optional

from harness import waiting
from harness.progress import Deadline, Ended, Limits, Progress, Stall

# The most sleeps a wait may take here: one that does not give up fails the test instead.
MOST_SLEEPS = 10_000


class Clock:
    def __init__(self) -> None:
        self.now = 0.0
        self.sleeps: list[float] = []

    def __call__(self) -> float:
        return self.now

    def sleep(self, seconds: float) -> None:
        self.sleeps.append(seconds)
        if len(self.sleeps) > MOST_SLEEPS:
            raise AssertionError("the wait never gave up")
        self.now += seconds


class Wait(unittest.TestCase):
    def setUp(self) -> None:
        self.clock = Clock()
        self.events: list[str] = []
        self.token = 0

    def progress(self, stall: float = 120, case: float = 1000, start: float = 0.0) -> Progress:
        return Progress(Limits(stall=stall, case=case), start, lambda: self.token, self.clock)

    def look_after(self, looks: int, value: str = "found") -> waiting.Look[str]:
        """A look that finds `value` at its `looks`th look."""
        def look() -> Optional[str]:
            self.events.append("look")
            return value if self.events.count("look") >= looks else None
        return look

    def wait(self, look: waiting.Look[str], give_up: waiting.GiveUp, every: float = 0.2) -> str:
        return waiting.wait("the thing", look, give_up, every, lambda: self.events.append("between"), self.clock.sleep)

    def test_what_is_found_at_the_first_look_ends_the_wait_at_once(self) -> None:
        self.assertEqual(self.wait(self.look_after(1), self.progress()), "found")
        self.assertEqual(self.events, ["look"])
        self.assertEqual(self.clock.sleeps, [])

    def test_between_looks_the_wait_does_its_work_then_sleeps(self) -> None:
        self.assertEqual(self.wait(self.look_after(3), self.progress(), every=0.25), "found")
        self.assertEqual(self.events, ["look", "between", "look", "between", "look"])
        self.assertEqual(self.clock.sleeps, [0.25, 0.25])

    def test_found_values_that_are_false_end_the_wait_too(self) -> None:
        self.assertEqual(waiting.wait("a count", lambda: 0, self.progress(), 0.1, sleep=self.clock.sleep), 0)
        self.assertIs(waiting.wait("a bound", lambda: False, self.progress(), 0.1, sleep=self.clock.sleep), False)

    def test_until_looks_for_a_condition(self) -> None:
        ready = [False, False, True]
        self.assertIs(waiting.wait("ready", waiting.until(lambda: ready.pop(0)), self.progress(), 0.1,
                                   sleep=self.clock.sleep), True)
        self.assertEqual(self.clock.sleeps, [0.1, 0.1])

    def test_without_progress_it_gives_up_after_the_stall_limit(self) -> None:
        with self.assertRaisesRegex(Stall, r"^the program did not reach: the thing \(no progress for 2 s\)$"):
            self.wait(self.look_after(10**9), self.progress(stall=2), every=0.5)
        self.assertEqual(self.clock.now, 2.0)
        self.assertEqual(self.events.count("between"), 5)  # its work done at the look that gave up too

    def test_it_lasts_while_progress_is_made_however_long(self) -> None:
        def look() -> Optional[str]:
            self.token += 1  # something new at every look
            return "found" if self.clock.now >= 50 else None

        self.assertEqual(self.wait(look, self.progress(stall=2), every=1), "found")
        self.assertEqual(self.clock.now, 50)

    def test_progress_that_stops_gives_up_a_stall_limit_after_the_last(self) -> None:
        def look() -> Optional[str]:
            if self.clock.now < 10:
                self.token += 1
            return None

        with self.assertRaisesRegex(Stall, r"\(no progress for 3 s\)"):
            self.wait(look, self.progress(stall=3), every=1)
        self.assertEqual(self.clock.now, 12)  # the token last changed at 9

    def test_the_case_limit_ends_a_wait_that_progresses(self) -> None:
        def look() -> Optional[str]:
            self.token += 1
            return None

        with self.assertRaisesRegex(Stall, r"^the program did not reach: the thing \(the case ran 100 s\)$"):
            self.wait(look, self.progress(stall=2, case=100, start=-40), every=1)
        self.assertEqual(self.clock.now, 60)

    def test_the_stall_says_what_did_not_change(self) -> None:
        working = Progress(Limits(stall=1), 0.0, lambda: 7, self.clock, stalled="no processor time")
        with self.assertRaisesRegex(Stall, r"^the program did not reach: the thing \(no processor time for 1 s\)$"):
            self.wait(self.look_after(10**9), working)

    def test_a_deadline_gives_up_at_its_bound(self) -> None:
        with self.assertRaisesRegex(Stall, r"^the thing did not come within 1.5 s$"):
            self.wait(self.look_after(10**9), Deadline(1.5, self.clock), every=0.5)
        self.assertEqual(self.clock.now, 1.5)
        self.assertEqual(self.events.count("look"), 4)  # at 0, 0.5, 1 and 1.5 s

    def test_a_watch_ends_either_rule_at_once_while_the_game_progresses(self) -> None:
        """What the wait waits on ended (a copy of the game) at its third look: the wait fails there,
        long before any limit, although the game goes on making progress (another copy runs)."""
        def look() -> Optional[str]:
            self.events.append("look")
            self.token += 1
            return None

        def watch(what: str) -> None:
            self.events.append(f"watch: {what}")
            if self.events.count("look") == 3:
                raise Ended(f"the first's program has ended, while the case waited for: {what}")

        rules: list[tuple[str, waiting.GiveUp]] = [
            ("progress", Progress(Limits(stall=2, case=100), 0.0, lambda: self.token, self.clock, watch=watch)),
            ("deadline", Deadline(10, self.clock, watch)),
        ]
        for name, rule in rules:
            with self.subTest(rule=name):
                self.events.clear()
                self.clock.sleeps.clear()
                with self.assertRaisesRegex(Ended, r"^the first's program has ended, while the case waited for: "
                                                   r"the thing$"):
                    waiting.wait("the thing", look, rule, 0.5, sleep=self.clock.sleep)
                self.assertEqual(self.events, ["look", "watch: the thing"] * 3)
                self.assertEqual(self.clock.sleeps, [0.5, 0.5])

    def test_a_deadline_ignores_progress(self) -> None:
        def look() -> Optional[str]:
            self.token += 1
            return None

        with self.assertRaises(Stall):
            self.wait(look, Deadline(2, self.clock), every=0.5)
        self.assertEqual(self.clock.now, 2)


class Stalls(unittest.TestCase):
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
