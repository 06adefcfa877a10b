#!/usr/bin/env python3
"""Where a control of a menu page lies, found by name as a player's click would find it.

Usage: ui-control.py ALL_UI UI_FOLDER PAGE CONTROL
Reads the UI description ALL_UI for the layered images of the page PAGE (its "psd" lines), then
those images in UI_FOLDER for the layer or, failing that, the vector path (a hit area) named
CONTROL (letter case ignored). Prints "left top right bottom width height": the layer's rectangle
or the bounds of the path's anchor points, and the image's size, in the image's pixels. Exits with 1 and a message when the page, an image or the control is missing.
"""
import os
import struct
import sys


def page_images(description, page):
    """The images named by "psd" lines directly in the body of the page `page`."""
    stack = []  # one entry per open brace: the page name it opened, or None
    declared = None
    images = {}
    with open(description, encoding="latin-1") as f:
        for line in f:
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


def psd_paths(data, pos, end, width, height):
    """(name, left, top, right, bottom) of every vector path among the image resources."""
    paths = []
    while pos + 12 <= end and data[pos : pos + 4] == b"8BIM":
        (ident,) = struct.unpack_from(">H", data, pos + 4)
        size = data[pos + 6]
        name = data[pos + 7 : pos + 7 + size].decode("latin-1")
        pos += 6 + ((1 + size + 1) & ~1)
        (length,) = struct.unpack_from(">I", data, pos)
        records = data[pos + 4 : pos + 4 + length]
        pos += 4 + ((length + 1) & ~1)
        if not 2000 <= ident <= 2997:
            continue
        xs, ys = [], []
        for at in range(0, len(records) - 25, 26):
            (selector,) = struct.unpack_from(">H", records, at)
            if selector in (1, 2, 4, 5):  # a knot: the anchor is its second point, (y, x) in 8.24
                y, x = struct.unpack_from(">ii", records, at + 10)
                xs.append(x * width / (1 << 24))
                ys.append(y * height / (1 << 24))
        if xs:
            paths.append((name, round(min(xs)), round(min(ys)), round(max(xs)), round(max(ys))))
    return paths


def psd_layers(path):
    """(name, left, top, right, bottom) of every layer, then of every vector path, and the image's
    width and height."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"8BPS":
        raise ValueError(path + " is no layered image")
    height, width = struct.unpack_from(">II", data, 14)
    pos = 26
    (length,) = struct.unpack_from(">I", data, pos)  # colour mode data
    pos += 4 + length
    (length,) = struct.unpack_from(">I", data, pos)  # image resources
    paths = psd_paths(data, pos + 4, pos + 4 + length, width, height)
    pos += 4 + length
    pos += 8  # the lengths of the layer and mask section and of the layer section
    (count,) = struct.unpack_from(">h", data, pos)
    pos += 2
    layers = []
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
        name = data[pos + 1 : pos + 1 + size].decode("latin-1")
        layers.append((name, left, top, right, bottom))
        pos = end
    return layers + paths, width, height


def find_control(description, folders, page, control):
    images = page_images(description, page)
    if not images:
        sys.exit(f"{description}: no page {page} with images")
    for image in images:
        paths = [os.path.join(folder, image) for folder in folders.split(":")]
        path = next((p for p in paths if os.path.isfile(p)), None)
        if not path:
            sys.exit(f"no image {image} in {folders}")
        layers, width, height = psd_layers(path)
        for name, left, top, right, bottom in layers:
            if name.lower() == control.lower():
                return left, top, right, bottom, width, height
    sys.exit(f"no control {control} in the images of {page} ({', '.join(images)})")


def main(argv):
    if len(argv) < 4 or any("/" not in wanted for wanted in argv[3:]):
        sys.exit(__doc__)
    description, folders = argv[1:3]
    for wanted in argv[3:]:
        page, control = wanted.split("/", 1)
        print(wanted, *find_control(description, folders, page, control))


if __name__ == "__main__":
    main(sys.argv)
