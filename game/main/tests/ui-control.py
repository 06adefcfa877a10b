#!/usr/bin/env python3
"""Where a control of a menu page lies, found by name as a player's click would find it.

Usage: ui-control.py ALL_UI UI_FOLDER PAGE CONTROL
Reads the UI description ALL_UI for the layered images of the page PAGE (its "psd" lines), then
those images in UI_FOLDER for the layer named CONTROL (letter case ignored). Prints
"left top right bottom width height": the layer's rectangle and the image's size, in the image's
pixels. Exits with 1 and a message when the page, an image or the control is missing.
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


def psd_layers(path):
    """(name, left, top, right, bottom) of every layer, and the image's width and height."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"8BPS":
        raise ValueError(path + " is no layered image")
    height, width = struct.unpack_from(">II", data, 14)
    pos = 26
    for _ in range(2):  # colour mode data, image resources
        (length,) = struct.unpack_from(">I", data, pos)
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
    return layers, width, height


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    description, folder, page, control = argv[1:]
    images = page_images(description, page)
    if not images:
        sys.exit(f"{description}: no page {page} with images")
    for image in images:
        layers, width, height = psd_layers(os.path.join(folder, image))
        for name, left, top, right, bottom in layers:
            if name.lower() == control.lower():
                print(left, top, right, bottom, width, height)
                return
    sys.exit(f"no control {control} in the images of {page} ({', '.join(images)})")


if __name__ == "__main__":
    main(sys.argv)
