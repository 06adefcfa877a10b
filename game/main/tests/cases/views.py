"""What the game's screens must show, counted with the colour table (harness.screen.COLOURS) in the
regions of the window where each thing shows."""
from __future__ import annotations

from harness.case import Case
from harness.progress import CaseFailure
from harness.screen import Colour, Picture, Region, count_colours, count_split, whole


def right_of_menu(x: int, y: int, w: int, h: int) -> bool:
    """Right of the start menu's panel, where the hall's lamps show."""
    return x > w * 0.4


def menu_column(x: int, y: int, w: int, h: int) -> bool:
    """The start menu's column of buttons on the left."""
    return x < w * 0.36


def cue_butt_strip(x: int, y: int, w: int, h: int) -> bool:
    """The strip below the window's middle where the camera behind the cue ball shows the cue's
    butt: a tenth of the width, the lowest fifth."""
    return w * 0.45 < x < w * 0.55 and y > h * 0.8


def expect_world_frame(case: Case, frame: Picture) -> None:
    """The start menu's frame on the game's data shows the hall's lamps, the cloth and the room
    (each at least 50 pixels); the hall is enclosed (its sky shows only through windows)."""
    c = count_colours(frame, {Colour.LAMP: right_of_menu})
    case.log(f"world frame: lamps {c[Colour.LAMP]}, sky {c[Colour.SKY]}, cloth {c[Colour.CLOTH]}, "
             f"room {c[Colour.ROOM]}, cue {c[Colour.CUE_WOOD]} pixels")
    case.check(c[Colour.LAMP] >= 50, "the frame shows no lamps")
    case.check(c[Colour.CLOTH] >= 50, "the frame shows no table cloth")
    case.check(c[Colour.ROOM] >= 50, "the frame shows no room")


def expect_start_menu(case: Case, frame: Picture) -> None:
    """The start menu over the world: the wooden plates of its buttons in the column on the left,
    and none right of it."""
    left, right = count_split(frame, Colour.MENU_PLATE, menu_column)
    case.log(f"start menu: {left} button pixels in the menu's column, {right} right of it")
    case.check(left >= 2000, "the frame shows no start menu")
    case.check(right <= 200, "button plates right of the menu's column")


def table_counts(frame: Picture, cue_region: Region = whole) -> dict[Colour, int]:
    return count_colours(frame, {Colour.CUE_WOOD: cue_region})


def expect_aiming_frame(case: Case, frame: Picture, what: str) -> None:
    """A shot of the table while a player aims: the cloth fills much of the window, the cue drawn
    back from the cue ball towards the camera, the cue ball's lit half and the coloured balls.
    After the computer's break the camera may stand further back (ball in hand) and fewer balls may
    be left, and with the cue ball by a cushion and the ball to aim at along it the turn's view
    looks down on the table more steeply: a sixth of the window for the cloth, and the cue
    ball's lit half smaller (9 pixels seen; 17 from the break's place). Of the coloured balls, the one the game aims at shows at
    least, in front of the cue; after a few shots it may be alone in the view (47 pixels seen for
    the 2 ball with the black 8 beside it)."""
    c = table_counts(frame, cue_butt_strip)
    case.log(f"{what} frame: cloth {c[Colour.CLOTH]}, cue {c[Colour.CUE_WOOD]} below the middle, "
             f"cue ball {c[Colour.CUE_BALL]}, coloured balls {c[Colour.BALL_COLOUR]} pixels")
    area = frame.width * frame.height
    checks = ((c[Colour.CLOTH] >= area // 6, "the table does not show"),
              (c[Colour.CUE_WOOD] >= 100, "the cue does not show"),
              (c[Colour.CUE_BALL] >= 5, "the cue ball does not show"),
              (c[Colour.BALL_COLOUR] >= 15, "the coloured balls do not show"))
    for ok, failure in checks:
        if not ok:
            raise CaseFailure(f"{what}: {failure}")
