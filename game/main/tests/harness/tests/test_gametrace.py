import tempfile
import unittest
from pathlib import Path

from harness.gametrace import (Exit, ShotEnd, Strike, Striker, Summary, TraceError, TraceFile, parse_frames,
                               parse_line)

# Lines as the program writes them (game/main/WorldTrace_win.cpp), CR LF ended.
SUMMARY = ("trace frame=812 state=2 paused=0 reload=-1 wait=0 game=9ball match=9ball players=Ann,Kim turn=Ann "
           "resume=1 modal=- pages=page_stats_9ball,startmenu_background held=4 cue=0.15 yaw=1.57 camera=0 inhand=0 "
           "score=Ann:0:0,Kim:-1:2 shots=3 active=1 net=host joined=0 session=Table_1234_-_Nine-ball "
           "listed=Table_1_-_Nine-ball|Table_2_-_Nine-ball notice=-\r\n")
STRIKE = "strike frame=900 n=1 by=here 0:1:0.0000,0.0286,0.6350 1:1:-0.1000,0.0286,-0.6350\r\n"
SHOT = ("shot frame=1020 n=1 state=6 0:1:0.0000,0.0286,-0.6350 1:0:0.5000,0.0286,0.1000 inhand=1 "
        "offers=declarePushOut,passBack comment=foul,foul_hit_out\r\n")


class ParseLine(unittest.TestCase):
    def test_a_summary_keeps_every_field_but_the_frame(self) -> None:
        line = parse_line(SUMMARY)
        assert isinstance(line, Summary)
        self.assertEqual(line.frame, 812)
        self.assertEqual(line.state, 2)
        self.assertEqual(line["turn"], "Ann")
        self.assertEqual(line.number("held"), 4)
        self.assertEqual(line.real("yaw"), 1.57)
        self.assertEqual(line.players, ["Ann", "Kim"])
        self.assertEqual(line.listed, ["Table_1_-_Nine-ball", "Table_2_-_Nine-ball"])
        self.assertEqual(line.score("Kim"), ["-1", "2"])
        self.assertIsNone(line.score("Bert"))
        self.assertNotIn("frame", line.fields)
        self.assertEqual(line["missing"], "")

    def test_held_is_hexadecimal(self) -> None:
        line = parse_line("trace frame=1 held=1f")
        assert isinstance(line, Summary)
        self.assertEqual(line.number("held"), 31)

    def test_a_strike_and_its_balls(self) -> None:
        line = parse_line(STRIKE)
        assert isinstance(line, Strike)
        self.assertEqual((line.frame, line.n, line.by), (900, 1, Striker.HERE))
        self.assertEqual([b.id for b in line.balls], [0, 1])
        self.assertEqual(line.balls[1].x, -0.1)
        self.assertTrue(line.balls[1].in_play)

    def test_a_shot_and_its_judgement(self) -> None:
        line = parse_line(SHOT)
        assert isinstance(line, ShotEnd)
        self.assertEqual((line.frame, line.n, line.state, line.inhand), (1020, 1, 6, 1))
        self.assertFalse(line.balls[1].in_play)
        self.assertEqual(line.offers, ("declarePushOut", "passBack"))
        self.assertEqual(line.comment, ("foul", "foul_hit_out"))
        self.assertTrue(line.outcome().startswith("0:1:0.0000,0.0286,-0.6350 "))
        self.assertTrue(line.outcome().endswith("comment=foul,foul_hit_out"))

    def test_none_offered_and_no_commentary(self) -> None:
        line = parse_line("shot frame=5 n=2 state=2 0:1:0,0,0 inhand=0 offers=- comment=-")
        assert isinstance(line, ShotEnd)
        self.assertEqual((line.offers, line.comment), ((), ()))

    def test_the_exit_line(self) -> None:
        self.assertEqual(parse_line("exit code=3\r\n"), Exit(3, "exit code=3"))

    def test_an_empty_line_is_none(self) -> None:
        self.assertIsNone(parse_line("\r\n"))

    def test_lines_off_the_format_are_refused(self) -> None:
        for bad in ("hello world", "trace state=1", "trace frame=x", "trace frame=1 state", "strike frame=1 n=1",
                    "strike frame=1 n=1 by=nobody 0:1:0,0,0", "strike frame=1 n=1 by=here 0:2:0,0,0",
                    "shot frame=1 n=1 state=2 0:1:0,0,0 inhand=0 comment=-", "exit code=zero",
                    # the judgement's three fields in another order, or one twice and one missing
                    "shot frame=1 n=1 state=2 0:1:0,0,0 offers=- inhand=0 comment=-",
                    "shot frame=1 n=1 state=2 0:1:0,0,0 inhand=0 comment=- comment=-"):
            with self.subTest(bad=bad), self.assertRaises(TraceError):
                parse_line(bad)


class SummaryKeyAndConditions(unittest.TestCase):
    def test_the_key_leaves_out_the_frame_and_the_fields_that_drift(self) -> None:
        a = parse_line("trace frame=1 state=2 cue=0.15 yaw=0.00 held=0 listed=-")
        b = parse_line("trace frame=90 state=2 cue=0.33 yaw=2.10 held=0 listed=Table_1_-_Nine-ball")
        c = parse_line("trace frame=90 state=2 cue=0.15 yaw=0.00 held=4 listed=-")
        assert isinstance(a, Summary) and isinstance(b, Summary) and isinstance(c, Summary)
        self.assertEqual(a.key(), b.key())
        self.assertNotEqual(a.key(), c.key())

    def test_conditions_are_regular_expressions_matched_whole(self) -> None:
        line = parse_line("trace frame=1 state=2 pages=a,page_stats_9ball,b players=Ann,Bert")
        assert isinstance(line, Summary)
        self.assertTrue(line.matches({"state": "2|6", "pages": ".*page_stats_9ball.*"}))
        self.assertTrue(line.matches({"players": "Ann,Bert|Bert,Ann"}))
        self.assertFalse(line.matches({"state": "1|6"}))
        self.assertFalse(line.matches({"pages": "page_stats_9ball"}))  # not the whole field
        self.assertFalse(line.matches({"modal": "-"}))  # a field the line lacks


class Frames(unittest.TestCase):
    def test_the_last_count(self) -> None:
        self.assertEqual(parse_frames("frame=10\r\nframe=42\r\n"), 42)
        self.assertEqual(parse_frames("frame=10\r\nfra"), 10)  # the last line still being written
        self.assertEqual(parse_frames(""), 0)


class Reading(unittest.TestCase):
    def setUp(self) -> None:
        self.folder = tempfile.TemporaryDirectory()
        self.path = Path(self.folder.name) / "trace.txt"
        self.trace = TraceFile(self.path)

    def tearDown(self) -> None:
        self.folder.cleanup()

    def append(self, text: str) -> None:
        with open(self.path, "ab") as f:
            f.write(text.encode())

    def test_no_file_yet(self) -> None:
        self.assertEqual(self.trace.poll(), [])
        self.assertIsNone(self.trace.last_summary())

    def test_a_line_being_written_waits_for_its_end(self) -> None:
        self.append("trace frame=1 state=1\r\ntrace frame=2 st")
        self.assertEqual(len(self.trace.poll()), 1)
        self.append("ate=2\r\n")
        new = self.trace.poll()
        self.assertEqual(len(new), 1)
        assert isinstance(new[0], Summary)
        self.assertEqual(new[0].state, 2)
        self.assertEqual(self.trace.raw, ["trace frame=1 state=1", "trace frame=2 state=2"])

    def test_a_new_file_is_read_from_its_start(self) -> None:
        self.append("trace frame=1 state=1\r\ntrace frame=2 state=2\r\n")
        self.trace.poll()
        self.path.unlink()
        self.append("trace frame=1 state=5\r\n")
        self.trace.poll()
        self.assertEqual(len(self.trace.lines), 1)
        last = self.trace.last_summary()
        assert last is not None
        self.assertEqual(last.state, 5)

    def test_shots_and_the_lines_after_them(self) -> None:
        self.append("trace frame=1 state=2\r\n" + STRIKE + "trace frame=901 state=4\r\n" + SHOT +
                    "trace frame=1020 state=6 turn=Kim\r\nexit code=0\r\n")
        self.trace.poll()
        strike, shot = self.trace.strike(1), self.trace.shot(1)
        assert strike is not None and shot is not None
        self.assertIsNone(self.trace.shot(2))
        after = self.trace.summary_after(shot)
        assert after is not None
        self.assertEqual(after["turn"], "Kim")
        self.assertEqual([s.state for s in self.trace.summaries_between(None, strike)], [2])
        self.assertEqual([s.state for s in self.trace.summaries_between(strike, shot)], [4])
        self.assertEqual(self.trace.exit_line(), Exit(0, "exit code=0"))
        first = self.trace.first_summary({"state": "4|6"})
        assert first is not None
        self.assertEqual(first.frame, 901)


if __name__ == "__main__":
    unittest.main()
