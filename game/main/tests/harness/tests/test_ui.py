import struct
import tempfile
import unittest
from pathlib import Path

from harness.package import PackageError, package_items
from harness.screen import Rect
from harness.ui import ControlBox, ControlNotFound, Controls, page_images

DESCRIPTION = """
// the menus
uiobject startmenu_background {
  psd start.psd
  uiobject inner { psd not_the_page.psd }
}
submenu popup_player_edit {
  hidden
  psd popup.psd   // a comment
}
"""


def layered_image(width: int, height: int, layers: list[tuple[str, int, int, int, int]],
                  paths: list[tuple[str, list[tuple[float, float]]]]) -> bytes:
    """A layered image as the UI's images are stored: layers (name, left, top, right, bottom) and
    vector paths (name, anchor points as fractions of the width and height)."""
    resources = b""
    for k, (name, points) in enumerate(paths):
        records = struct.pack(">H24x", 6)  # the path fill rule record
        for x, y in points:
            anchor = struct.pack(">ii", int(y * (1 << 24)), int(x * (1 << 24)))
            records += struct.pack(">H", 1) + anchor * 3
        raw = name.encode()
        pascal = bytes([len(raw)]) + raw
        if len(pascal) % 2:
            pascal += b"\0"
        resources += b"8BIM" + struct.pack(">H", 2000 + k) + pascal + struct.pack(">I", len(records)) + records
    layer_records = b""
    for name, left, top, right, bottom in layers:
        raw = name.encode()
        pascal = bytes([len(raw)]) + raw
        pascal += b"\0" * (-len(pascal) % 4)
        extra = struct.pack(">II", 0, 0) + pascal
        layer_records += (struct.pack(">iiiiH", top, left, bottom, right, 1) + struct.pack(">hI", 0, 0) +
                          b"8BIMnorm" + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra)
    layer_info = struct.pack(">h", len(layers)) + layer_records
    return (b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, height, width, 8, 3) + struct.pack(">I", 0) +
            struct.pack(">I", len(resources)) + resources +
            struct.pack(">II", len(layer_info) + 4, len(layer_info)) + layer_info)


class Description(unittest.TestCase):
    def test_the_images_of_a_page(self) -> None:
        self.assertEqual(page_images(DESCRIPTION, "startmenu_background"), ["start.psd"])
        self.assertEqual(page_images(DESCRIPTION, "STARTMENU_BACKGROUND"), ["start.psd"])
        self.assertEqual(page_images(DESCRIPTION, "popup_player_edit"), ["popup.psd"])
        self.assertEqual(page_images(DESCRIPTION, "inner"), ["not_the_page.psd"])
        self.assertIsNone(page_images(DESCRIPTION, "nowhere"))


class Controls_(unittest.TestCase):
    def setUp(self) -> None:
        self.folder = tempfile.TemporaryDirectory()
        ui = Path(self.folder.name)
        (ui / "all.ui").write_text(DESCRIPTION)
        (ui / "start.psd").write_bytes(layered_image(
            800, 600, [("Background", 0, 0, 800, 600), ("NewGame", 40, 100, 240, 140)],
            [("quit", [(0.05, 0.5), (0.3, 0.5), (0.3, 0.55), (0.05, 0.55)])]))
        (ui / "popup.psd").write_bytes(layered_image(400, 300, [("Frame", 0, 0, 400, 300)], []))
        self.controls = Controls(ui)

    def tearDown(self) -> None:
        self.folder.cleanup()

    def test_a_layer_by_its_name_in_any_case(self) -> None:
        self.assertEqual(self.controls.box("startmenu_background", "newgame"), ControlBox(40, 100, 240, 140, 800, 600))

    def test_a_hit_area_from_its_path(self) -> None:
        self.assertEqual(self.controls.box("startmenu_background", "Quit"), ControlBox(40, 300, 240, 330, 800, 600))

    def test_what_is_missing_is_named(self) -> None:
        with self.assertRaisesRegex(ControlNotFound, "no control ok in the images of popup_player_edit"):
            self.controls.box("popup_player_edit", "ok")
        with self.assertRaisesRegex(ControlNotFound, "no page nowhere"):
            self.controls.box("nowhere", "ok")

    def test_on_the_screen_the_page_is_stretched_over_the_client_area(self) -> None:
        box = ControlBox(40, 100, 240, 140, 800, 600)
        self.assertEqual(box.on_screen(Rect(10, 20, 400, 300)), (80, 80))
        # A table's third row, 18 image pixels a row.
        self.assertEqual(box.on_screen(Rect(10, 20, 400, 300), row=2, row_offset=18), (80, 98))


def package(names: list[tuple[str, bytes]]) -> bytes:
    """A package as TPKer writes it: header, items, name table, directory."""
    body = bytearray(32)
    records = []
    table = b""
    for k, (name, data) in enumerate(names, start=1):
        records.append((k, len(body), len(data)))
        body += data
        entry = struct.pack("<I", k) + name.encode() + b"\0"
        table += entry + b"\0" * (-len(entry) % 4)
    table += struct.pack("<I", 0)
    records.insert(0, (0, len(body), len(table)))
    body += table
    directory = len(body)
    for ident, offset, size in records:
        body += struct.pack("<iIi8x", ident, offset, size)
    struct.pack_into("<II", body, 0, len(records), directory)
    return bytes(body)


class Packages(unittest.TestCase):
    def test_items_with_their_sizes_and_heads(self) -> None:
        items = package_items(package([("shaders\\sky.fx", b"TKFX" + bytes(10)), ("locale\\a.txt", b"ab")]))
        self.assertEqual([(i.name, i.size, i.head) for i in items],
                         [("shaders\\sky.fx", 14, b"TKFX"), ("locale\\a.txt", 2, b"")])

    def test_counts_and_offsets_are_checked_against_the_file(self) -> None:
        good = package([("a", b"abcd")])
        cases = {
            "no header": good[:20],
            "the directory lies outside the file": struct.pack("<II", 1000, 32) + good[8:],
            "item a lies outside the file": good.replace(struct.pack("<iIi", 1, 32, 4), struct.pack("<iIi", 1, 32, 400)),
        }
        for message, data in cases.items():
            with self.subTest(message), self.assertRaisesRegex(PackageError, message):
                package_items(data)


if __name__ == "__main__":
    unittest.main()
