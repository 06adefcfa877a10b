"""Pictures of the screen and of the game's shots, and the one table of the colours the cases
count in them.

Pictures are read through netpbm's converters (BMP, XWD) as binary PPM. Every colour class the
cases count is in COLOURS below with its bounds; the regions of the window a check looks at are the
checks' own (cases), the colours are not.
"""
from __future__ import annotations

import subprocess
from dataclasses import dataclass
from enum import Enum
from pathlib import Path
from typing import Callable, Iterator, Optional

Rgb = tuple[int, int, int]


@dataclass(frozen=True)
class Rect:
    left: int
    top: int
    width: int
    height: int

    @property
    def right(self) -> int:
        return self.left + self.width

    @property
    def bottom(self) -> int:
        return self.top + self.height

    def contains(self, x: int, y: int) -> bool:
        return self.left <= x < self.right and self.top <= y < self.bottom

    def overlaps(self, other: Rect) -> bool:
        return (self.left < other.right and other.left < self.right and self.top < other.bottom
                and other.top < self.bottom)

    def within(self, other: Rect) -> bool:
        """Whether this rectangle lies wholly inside the other (a window on the screen)."""
        return (other.left <= self.left and other.top <= self.top and self.right <= other.right
                and self.bottom <= other.bottom)

    def beside(self, other: Rect) -> bool:
        """Whether the two lie side by side: level, and one wholly right of the other."""
        return self.top == other.top and (other.left >= self.right or self.left >= other.right)


@dataclass(frozen=True)
class Picture:
    width: int
    height: int
    rgb: bytes  # width * height * 3 bytes, rows from the top

    def pixel(self, x: int, y: int) -> Rgb:
        at = 3 * (y * self.width + x)
        return self.rgb[at], self.rgb[at + 1], self.rgb[at + 2]

    def crop(self, rect: Rect) -> Picture:
        if rect.left < 0 or rect.top < 0 or rect.right > self.width or rect.bottom > self.height:
            raise ValueError(f"{rect} lies outside a picture of {self.width} x {self.height}")
        rows = (self.rgb[3 * (y * self.width + rect.left):3 * (y * self.width + rect.right)]
                for y in range(rect.top, rect.bottom))
        return Picture(rect.width, rect.height, b"".join(rows))

    def pixels(self) -> Iterator[tuple[int, int, int, int, int]]:
        """x, y, r, g, b of every pixel."""
        data, w = self.rgb, self.width
        for i in range(self.width * self.height):
            yield i % w, i // w, data[3 * i], data[3 * i + 1], data[3 * i + 2]

    def is_black(self) -> bool:
        return not any(self.rgb)

    def to_ppm(self) -> bytes:
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb

    def save_png(self, path: Path) -> None:
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "wb") as out:
            subprocess.run(["pnmtopng"], input=self.to_ppm(), stdout=out, stderr=subprocess.DEVNULL, check=True)


def parse_ppm(data: bytes) -> Picture:
    """A binary PPM (P6) of depth 255; raises ValueError on anything else."""
    words: list[bytes] = []
    at = 0
    while len(words) < 4:
        while at < len(data) and data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        if end == at:
            raise ValueError("a short PPM header")
        words.append(data[at:end])
        at = end
    if words[0] != b"P6" or words[3] != b"255":
        raise ValueError(f"not a PPM of depth 255: {words!r}")
    width, height = int(words[1]), int(words[2])
    body = data[at + 1:at + 1 + 3 * width * height]
    if len(body) != 3 * width * height:
        raise ValueError(f"a PPM of {width} x {height} with {len(body)} bytes")
    return Picture(width, height, body)


def load_picture(path: Path) -> Picture:
    """A BMP (the game's shots), XWD (screen grabs), PNG or PPM file."""
    suffix = path.suffix.lower()
    converter = {".bmp": "bmptopnm", ".xwd": "xwdtopnm", ".png": "pngtopnm"}.get(suffix)
    if converter is None:
        return parse_ppm(path.read_bytes())
    pnm = subprocess.run([converter, str(path)], capture_output=True, check=True).stdout
    # pamdepth makes the depth 255 whatever the X server's visual gave.
    ppm = subprocess.run(["pamdepth", "255"], input=pnm, capture_output=True, check=True).stdout
    return parse_ppm(ppm)


def differing_pixels(a: Picture, b: Picture) -> int:
    if (a.width, a.height) != (b.width, b.height):
        raise ValueError(f"pictures of {a.width} x {a.height} and {b.width} x {b.height}")
    if a.rgb == b.rgb:
        return 0
    # Each byte of the difference made 0 or 1, then the three bytes of a pixel or-ed together: the
    # set bits count the pixels.
    diff = (int.from_bytes(a.rgb, "big") ^ int.from_bytes(b.rgb, "big")).to_bytes(len(a.rgb), "big")
    ones = diff.translate(_NONZERO_TO_ONE)
    pixel = int.from_bytes(ones[0::3], "big") | int.from_bytes(ones[1::3], "big") | int.from_bytes(ones[2::3], "big")
    return bin(pixel).count("1")


_NONZERO_TO_ONE = bytes([0] + [1] * 255)


# ---- The colour classes --------------------------------------------------------------------------

class Colour(Enum):
    SKY = "sky"
    CLOTH = "cloth"
    ROOM = "room"
    LAMP = "lamp"
    CUE_WOOD = "cue wood"
    CUE_BALL = "cue ball"
    BALL_COLOUR = "coloured ball"
    MENU_PLATE = "menu plate"


@dataclass(frozen=True)
class ColourClass:
    colour: Colour
    what: str
    test: Callable[[int, int, int], bool]


def _near(centre: Rgb, within: int) -> Callable[[int, int, int], bool]:
    cr, cg, cb = centre
    return lambda r, g, b: abs(r - cr) <= within and abs(g - cg) <= within and abs(b - cb) <= within


# The screen colours of the game's data as the software renderer shows them (Xvfb, 24 bits).
# Sky, cloth and room exclude each other, in that order; the others may overlap them.
COLOURS: tuple[ColourClass, ...] = (
    ColourClass(Colour.SKY, "light, blue over red", lambda r, g, b: b > r and r > 150 and g > 150),
    ColourClass(Colour.CLOTH, "green well over red and blue", lambda r, g, b: g > r + 30 and g > b + 15),
    ColourClass(Colour.ROOM, "the walls' and floor's brownish grey, red over blue",
                lambda r, g, b: r >= b and r > 40 and r - g < 8 and g - b < 10),
    ColourClass(Colour.LAMP, "the hall's lamps: bright warm white",
                lambda r, g, b: r > 200 and g > 170 and b > 110 and r >= b),
    ColourClass(Colour.CUE_WOOD, "the cue's light wood: green well over blue, red not far over green",
                lambda r, g, b: 60 < r < 160 and r * 100 < g * 140 and g * 100 > b * 125),
    ColourClass(Colour.CUE_BALL, "the cue ball's white: light, blue not far below red",
                lambda r, g, b: r > 200 and g > 200 and b > 200 and b + 25 >= r),
    ColourClass(Colour.BALL_COLOUR, "the balls' strong red, yellow and blue",
                lambda r, g, b: (r > 150 and g < 90 and b < 90) or (r > 170 and g > 150 and b < 60)
                or (b > 150 and r < 90)),
    # The wooden plates of the start menu's buttons: the colour of their middle rows
    # (data/generator/MenuImages.h).
    ColourClass(Colour.MENU_PLATE, "the menu buttons' wooden plates", _near((122, 75, 38), 12)),
)
_EXCLUSIVE = (Colour.SKY, Colour.CLOTH, Colour.ROOM)


def classify(r: int, g: int, b: int) -> set[Colour]:
    """Every class of one colour (of sky, cloth and room the first that fits only)."""
    found: set[Colour] = set()
    for c in COLOURS:
        if c.colour in _EXCLUSIVE and found & set(_EXCLUSIVE):
            continue
        if c.test(r, g, b):
            found.add(c.colour)
    return found


Region = Callable[[int, int, int, int], bool]  # x, y, width, height -> inside


def whole(x: int, y: int, w: int, h: int) -> bool:
    return True


def count_colours(picture: Picture, regions: Optional[dict[Colour, Region]] = None) -> dict[Colour, int]:
    """The pixels of each class, each counted only inside its region (the whole picture unless a
    region is given)."""
    counts = {c.colour: 0 for c in COLOURS}
    regions = regions or {}
    w, h = picture.width, picture.height
    # A colour's classes are found once, however often it occurs.
    known: dict[int, set[Colour]] = {}
    for x, y, r, g, b in picture.pixels():
        key = (r << 16) | (g << 8) | b
        classes = known.get(key)
        if classes is None:
            classes = known[key] = classify(r, g, b)
        for colour in classes:
            region = regions.get(colour)
            if region is None or region(x, y, w, h):
                counts[colour] += 1
    return counts


def count_split(picture: Picture, colour: Colour, region: Region) -> tuple[int, int]:
    """The pixels of one class inside a region and outside it."""
    test = next(c.test for c in COLOURS if c.colour is colour)
    w, h = picture.width, picture.height
    known: dict[int, bool] = {}
    inside = outside = 0
    for x, y, r, g, b in picture.pixels():
        key = (r << 16) | (g << 8) | b
        hit = known.get(key)
        if hit is None:
            hit = known[key] = test(r, g, b)
        if hit:
            if region(x, y, w, h):
                inside += 1
            else:
                outside += 1
    return inside, outside
