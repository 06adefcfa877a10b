import sys
import unittest
from pathlib import Path
from typing import Callable, Optional

from harness.screen import Picture

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "cases"))

from views import CUE_BALL_PLACE, aiming_frame_faults  # noqa: E402

ROOM, CLOTH, WOOD, WHITE, YELLOW = (90, 85, 80), (40, 120, 60), (140, 110, 70), (245, 240, 235), (230, 200, 20)


def drawn(width: int, height: int, paint: Callable[[int, int], tuple[int, int, int]]) -> Picture:
    return Picture(width, height, b"".join(bytes(paint(x, y)) for y in range(height) for x in range(width)))


def aiming_view(cloth: Callable[[int, int], bool], width: int = 640, height: int = 480,
                cue_rows: Optional[int] = None, cue_half_width: int = 3) -> Picture:
    """A turn's view as the camera behind the cue ball shows it: the cue ball at its place, the ball
    to aim at just beyond it, the cue's wood from the cue ball down to the window's bottom (or in its
    lowest `cue_rows` rows), and the cloth where `cloth` says (the room elsewhere)."""
    cx, cy = int(width * CUE_BALL_PLACE[0]), int(height * CUE_BALL_PLACE[1])
    cue_top = cy + 8 if cue_rows is None else height - cue_rows - 1

    def paint(x: int, y: int) -> tuple[int, int, int]:
        if (x - cx) ** 2 + (y - cy) ** 2 <= 8 ** 2:
            return WHITE
        if (x - cx) ** 2 + (y - cy + 16) ** 2 <= 7 ** 2:
            return YELLOW
        if abs(x - cx) <= cue_half_width and y > cue_top:
            return WOOD
        return CLOTH if cloth(x, y) else ROOM

    return drawn(width, height, paint)


def cloth_share(picture: Picture) -> float:
    green = sum(1 for _, _, r, g, b in picture.pixels() if (r, g, b) == CLOTH)
    return green / (picture.width * picture.height)


class AimingFrame(unittest.TestCase):
    def test_the_view_into_a_corner_shows_what_the_player_needs(self) -> None:
        # The cue ball near a corner and the ball to aim at between it and the corner pocket: beyond
        # them the room, the table a triangle narrowing to the pocket, less than a sixth of the window.
        picture = aiming_view(lambda x, y: y > 0.68 * 480 + abs(x - 320) * 0.32 * 480 / 320)
        self.assertLess(cloth_share(picture), 1 / 6)
        line, faults = aiming_frame_faults(picture)
        self.assertEqual(faults, [], line)

    def test_the_view_along_the_table(self) -> None:
        picture = aiming_view(lambda x, y: y > 0.2 * 480)
        self.assertEqual(aiming_frame_faults(picture)[1], [])

    def test_the_cue_drawn_back_seen_from_above(self) -> None:
        # The steeper view along an end cushion: the cue drawn back runs out of the window's bottom,
        # a line three pixels wide in the lowest 20 of 480 rows.
        picture = aiming_view(lambda x, y: y > 0.2 * 480, cue_rows=20, cue_half_width=1)
        line, faults = aiming_frame_faults(picture)
        self.assertEqual(faults, [], line)

    def test_what_a_player_would_miss(self) -> None:
        cases = {
            # The table a strip at the window's bottom, the room all around the cue ball.
            "the cloth does not show around the cue ball": aiming_view(lambda x, y: y > 0.9 * 480),
            # The cue drawn back out of the window but for its last 8 rows, however wide they show.
            "the cue does not show": aiming_view(lambda x, y: y > 0.2 * 480, cue_rows=8, cue_half_width=20),
            # The camera somewhere else: the cue ball not at its place.
            "the cue ball does not show where the camera behind it shows it":
                drawn(640, 480, lambda x, y: CLOTH if y > 100 else ROOM),
        }
        for expected, picture in cases.items():
            with self.subTest(expected=expected):
                self.assertIn(expected, aiming_frame_faults(picture)[1])


if __name__ == "__main__":
    unittest.main()
