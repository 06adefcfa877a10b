"""Where a control of a menu page lies, found by name as a player's click would find it.

The UI description ("all.ui") names each page's layered images (its "psd" lines); a control is the
layer or, failing that, the vector path (a hit area) of that name in one of them (letter case
ignored). Its rectangle is in the image's pixels, which the page stretches over the window's
client area.
"""
from __future__ import annotations

import struct
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, Sequence

from .screen import Rect


class ControlNotFound(LookupError):
    pass


@dataclass(frozen=True)
class ControlBox:
    """A control's rectangle in its image's pixels and the image's size."""

    left: int
    top: int
    right: int
    bottom: int
    width: int
    height: int

    def on_screen(self, client: Rect, row: int = 0, row_offset: int = 0) -> tuple[int, int]:
        """The control's centre on the screen, moved down `row` rows of `row_offset` image pixels
        (a table's row k from its first row's hit area)."""
        top = self.top + row * row_offset
        bottom = self.bottom + row * row_offset
        left = client.left + self.left * client.width // self.width
        right = client.left + self.right * client.width // self.width
        upper = client.top + top * client.height // self.height
        lower = client.top + bottom * client.height // self.height
        return (left + right) // 2, (upper + lower) // 2


def page_images(description: str, page: str) -> Optional[list[str]]:
    """The images named by "psd" lines directly in the body of the page `page`."""
    stack: list[Optional[str]] = []  # one entry per open brace: the page name it opened, or None
    declared: Optional[str] = None
    images: dict[str, list[str]] = {}
    for line in description.splitlines():
        line = line.split("//", 1)[0]
        words = line.replace("{", " { ").replace("}", " } ").split()
        if len(words) >= 2 and words[0] in ("uiobject", "submenu"):
            declared = words[1]
        elif words and words[0] not in ("{", "}"):
            declared = None
        for i, word in enumerate(words):
            if word == "{":
                stack.append(declared if i == 2 else None)
                declared = None
            elif word == "}":
                if stack:
                    stack.pop()
            elif word == "psd" and i + 1 < len(words):
                owner = next((name for name in reversed(stack) if name), None)
                if owner:
                    images.setdefault(owner.lower(), []).append(words[i + 1])
    return images.get(page.lower())


Named = tuple[str, int, int, int, int]  # name, left, top, right, bottom


def _paths(data: bytes, pos: int, end: int, width: int, height: int) -> list[Named]:
    """Every vector path among the image resources."""
    paths: list[Named] = []
    while pos + 12 <= end and data[pos:pos + 4] == b"8BIM":
        (ident,) = struct.unpack_from(">H", data, pos + 4)
        size = data[pos + 6]
        name = data[pos + 7:pos + 7 + size].decode("latin-1")
        pos += 6 + ((1 + size + 1) & ~1)
        (length,) = struct.unpack_from(">I", data, pos)
        records = data[pos + 4:pos + 4 + length]
        pos += 4 + ((length + 1) & ~1)
        if not 2000 <= ident <= 2997:
            continue
        xs: list[float] = []
        ys: list[float] = []
        for at in range(0, len(records) - 25, 26):
            (selector,) = struct.unpack_from(">H", records, at)
            if selector in (1, 2, 4, 5):  # a knot: the anchor is its second point, (y, x) in 8.24
                y, x = struct.unpack_from(">ii", records, at + 10)
                xs.append(x * width / (1 << 24))
                ys.append(y * height / (1 << 24))
        if xs:
            paths.append((name, round(min(xs)), round(min(ys)), round(max(xs)), round(max(ys))))
    return paths


def image_controls(data: bytes) -> tuple[list[Named], int, int]:
    """Every layer, then every vector path, of a layered image, and the image's width and height."""
    if data[:4] != b"8BPS":
        raise ValueError("no layered image")
    height, width = struct.unpack_from(">II", data, 14)
    pos = 26
    (length,) = struct.unpack_from(">I", data, pos)  # colour mode data
    pos += 4 + length
    (length,) = struct.unpack_from(">I", data, pos)  # image resources
    paths = _paths(data, pos + 4, pos + 4 + length, width, height)
    pos += 4 + length
    pos += 8  # the lengths of the layer and mask section and of the layer section
    (count,) = struct.unpack_from(">h", data, pos)
    pos += 2
    layers: list[Named] = []
    for _ in range(abs(count)):
        top, left, bottom, right, channels = struct.unpack_from(">iiiiH", data, pos)
        pos += 18 + 6 * channels + 12
        (extra,) = struct.unpack_from(">I", data, pos)
        end = pos + 4 + extra
        pos += 4
        for _ in range(2):  # mask data, blending ranges
            (length,) = struct.unpack_from(">I", data, pos)
            pos += 4 + length
        size = data[pos]
        name = data[pos + 1:pos + 1 + size].decode("latin-1")
        layers.append((name, left, top, right, bottom))
        pos = end
    return layers + paths, width, height


class Controls:
    """The controls of the description and images the package was made of, looked up once each."""

    def __init__(self, ui_folder: Path, folders: Sequence[Path] = ()) -> None:
        self.folders = [ui_folder, *folders]
        path = ui_folder / "all.ui"
        if not path.is_file():
            raise ControlNotFound(f"no all.ui in {ui_folder}")
        self.description = path.read_text(encoding="latin-1")
        self._found: dict[tuple[str, str], ControlBox] = {}

    def box(self, page: str, control: str) -> ControlBox:
        key = (page, control)
        if key not in self._found:
            self._found[key] = self._find(page, control)
        return self._found[key]

    def _find(self, page: str, control: str) -> ControlBox:
        images = page_images(self.description, page)
        if not images:
            raise ControlNotFound(f"no page {page} with images")
        for image in images:
            path = next((f / image for f in self.folders if (f / image).is_file()), None)
            if path is None:
                raise ControlNotFound(f"no image {image} in {', '.join(map(str, self.folders))}")
            named, width, height = image_controls(path.read_bytes())
            for name, left, top, right, bottom in named:
                if name.lower() == control.lower():
                    return ControlBox(left, top, right, bottom, width, height)
        raise ControlNotFound(f"no control {control} in the images of {page} ({', '.join(images)})")
