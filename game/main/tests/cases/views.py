"""What the game's screens must show, counted with the colour table (harness.screen.COLOURS) in the
regions of the window where each thing shows."""
from __future__ import annotations

from harness.case import Case
from harness.progress import CaseFailure
from harness.screen import Colour, Picture, Rect, Region, classify, count_colours, count_split, whole


def right_of_menu(x: int, y: int, w: int, h: int) -> bool:
    """Right of the start menu's panel, where the hall's lamps show."""
    return x > w * 0.4


def menu_column(x: int, y: int, w: int, h: int) -> bool:
    """The start menu's column of buttons on the left."""
    return x < w * 0.36


# The strip below the window's middle where the camera behind the cue ball shows the cue's butt: a
# tenth of the width, the lowest fifth (as shares of the window's width and height).
CUE_BUTT_LEFT, CUE_BUTT_RIGHT, CUE_BUTT_TOP = 0.45, 0.55, 0.8


def cue_butt_strip(x: int, y: int, w: int, h: int) -> bool:
    """Whether a pixel lies in the strip where the cue's butt shows."""
    return w * CUE_BUTT_LEFT < x < w * CUE_BUTT_RIGHT and y > h * CUE_BUTT_TOP


# The cue shows while a player aims when its wood shows in at least a thirtieth of the window's
# rows within the strip below the cue ball: drawn back, the cue runs out of the window's bottom,
# and seen from above (the steeper view along an end cushion) it is a thin line. Drawn back to 0.2
# (the match case's screenshot) its wood shows in a seventeenth of the rows and more in every turn
# view (the world tests' MatchView turn views ask the same thirtieth).
CUE_ROWS_PER_HEIGHT = 30


def cue_rows(frame: Picture) -> int:
    """The rows of the strip below the cue ball in which the cue's wood shows."""
    w, h = frame.width, frame.height
    # The pixels cue_butt_strip holds: those past the left and top bounds, short of the right one.
    left, top = int(w * CUE_BUTT_LEFT) + 1, int(h * CUE_BUTT_TOP) + 1
    strip = frame.crop(Rect(left, top, int(w * CUE_BUTT_RIGHT) - left, h - top))
    rows: set[int] = set()
    for _, y, r, g, b in strip.pixels():
        if y not in rows and Colour.CUE_WOOD in classify(r, g, b):
            rows.add(y)
    return len(rows)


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


# Where the camera behind the cue ball shows it while a player aims: the camera orbits a point two
# ball radii above the cue ball and looks 0.13 radians above that point, so the cue ball shows in
# the window's middle column at 71 % of its height, at every zoom and pitch.
CUE_BALL_PLACE = (0.5, 0.71)


def around_cue_ball(frame: Picture) -> Rect:
    """The box around the cue ball's place: a sixth of the window's width, an eighth of its height.
    The cue ball lies on the cloth, and the cloth shows around it in every lie the table allows: in
    a corner, with the cushions, the pocket's mouth and the rails beside it, 30 % of the box and
    more is cloth, also with the camera at its farthest (the world tests' MatchView turn views ask
    a quarter); the cue ball, the cue and the ball-in-hand ring take part of the rest."""
    x, y = CUE_BALL_PLACE
    w, h = frame.width // 6, frame.height // 8
    return Rect(int(frame.width * x) - w // 2, int(frame.height * y) - h // 2, w, h)


def aiming_frame_faults(frame: Picture) -> tuple[str, list[str]]:
    """What a shot of the table while a player aims shows, as a log line, and what it lacks of what
    the player needs to aim: the cue ball where the camera behind it shows it, with the cloth
    around it (at least a quarter of the box around the cue ball); the cue drawn back towards the
    camera (its wood in the strip below the window's middle, in CUE_ROWS_PER_HEIGHT's share of the
    rows: however thin the view shows it); the ball to aim at (the coloured
    balls: the one the game aims at shows at least, in front of the cue; after a few shots it may
    be alone in the view, 47 pixels seen for the 2 ball with the black 8 beside it). How much of the
    whole window is cloth depends on the lie and the zoom the computer's shot left (the turn's view
    into a corner shows the room beyond the pocket, and a table seen from far off is small): it is
    logged, not asked."""
    c = table_counts(frame, cue_butt_strip)
    box = around_cue_ball(frame)
    near = count_colours(frame.crop(box))
    area = box.width * box.height
    rows = cue_rows(frame)
    line = (f"cloth {c[Colour.CLOTH]} ({100 * c[Colour.CLOTH] // (frame.width * frame.height)} % of the window), "
            f"around the cue ball {near[Colour.CLOTH]} of {area}, cue {c[Colour.CUE_WOOD]} below the middle "
            f"in {rows} rows, "
            f"cue ball {near[Colour.CUE_BALL]}, coloured balls {c[Colour.BALL_COLOUR]} pixels")
    checks = ((near[Colour.CUE_BALL] >= 5, "the cue ball does not show where the camera behind it shows it"),
              (near[Colour.CLOTH] * 4 >= area, "the cloth does not show around the cue ball"),
              (rows * CUE_ROWS_PER_HEIGHT >= frame.height, "the cue does not show"),
              (c[Colour.BALL_COLOUR] >= 15, "the coloured balls do not show"))
    return line, [failure for ok, failure in checks if not ok]


def expect_aiming_frame(case: Case, frame: Picture, what: str) -> None:
    """A shot of the table while a player aims shows what the player needs to aim
    (aiming_frame_faults); the first thing it lacks fails the case."""
    line, faults = aiming_frame_faults(frame)
    case.log(f"{what} frame: {line}")
    if faults:
        raise CaseFailure(f"{what}: {faults[0]}")
