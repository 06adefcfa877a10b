import random
import unittest

from harness.screen import (COLOURS, Colour, Picture, Rect, classify, count_colours, count_split, differing_pixels,
                            parse_ppm)

# Colours seen in the game's frames under Xvfb and the software renderer, with the classes they
# belong to.
SAMPLES = [
    ((190, 200, 230), {Colour.SKY}),
    ((40, 120, 60), {Colour.CLOTH}),
    ((90, 85, 80), {Colour.ROOM}),
    ((250, 220, 160), {Colour.LAMP}),
    ((140, 110, 70), {Colour.CUE_WOOD}),
    ((245, 240, 235), {Colour.CUE_BALL, Colour.LAMP, Colour.ROOM}),
    ((200, 30, 30), {Colour.BALL_COLOUR}),
    ((230, 200, 20), {Colour.BALL_COLOUR}),
    ((30, 40, 200), {Colour.BALL_COLOUR}),
    ((122, 75, 38), {Colour.MENU_PLATE}),
    ((0, 0, 0), set()),
]


def solid(width: int, height: int, rgb: tuple[int, int, int]) -> Picture:
    return Picture(width, height, bytes(rgb) * (width * height))


class Pictures(unittest.TestCase):
    def test_a_binary_ppm_with_a_comment(self) -> None:
        picture = parse_ppm(b"P6\n# made here\n2 1\n255\n\x01\x02\x03\x04\x05\x06")
        self.assertEqual((picture.width, picture.height), (2, 1))
        self.assertEqual(picture.pixel(1, 0), (4, 5, 6))

    def test_ppms_the_cases_cannot_read_are_refused(self) -> None:
        for bad in (b"P3\n1 1\n255\n1 2 3", b"P6\n1 1\n65535\n\0\0\0\0\0\0", b"P6\n2 2\n255\n\0\0\0", b"P6\n1"):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                parse_ppm(bad)

    def test_a_crop(self) -> None:
        picture = Picture(3, 2, bytes(range(18)))
        part = picture.crop(Rect(1, 1, 2, 1))
        self.assertEqual(part.rgb, bytes(range(12, 18)))
        with self.assertRaises(ValueError):
            picture.crop(Rect(2, 0, 2, 1))

    def test_differing_pixels_count_pixels_not_bytes(self) -> None:
        rng = random.Random(7)
        a = bytes(rng.randrange(256) for _ in range(3 * 40 * 30))
        b = bytearray(a)
        changed = rng.sample(range(40 * 30), 100)
        for k, pixel in enumerate(changed):
            for channel in range(1 + k % 3):  # one, two or three bytes of the pixel
                b[3 * pixel + channel] ^= 0x5A
        self.assertEqual(differing_pixels(Picture(40, 30, a), Picture(40, 30, bytes(b))), 100)
        self.assertEqual(differing_pixels(Picture(40, 30, a), Picture(40, 30, a)), 0)
        with self.assertRaises(ValueError):
            differing_pixels(Picture(40, 30, a), Picture(30, 40, a))

    def test_black(self) -> None:
        self.assertTrue(solid(4, 4, (0, 0, 0)).is_black())
        self.assertFalse(Picture(1, 1, b"\0\0\1").is_black())


class ColourClasses(unittest.TestCase):
    def test_one_entry_a_class(self) -> None:
        self.assertEqual(sorted(c.colour.value for c in COLOURS), sorted(c.value for c in Colour))

    def test_the_samples(self) -> None:
        for rgb, expected in SAMPLES:
            with self.subTest(rgb=rgb):
                self.assertEqual(classify(*rgb), expected)

    def test_a_pixel_counts_as_one_of_sky_cloth_and_room(self) -> None:
        # A frame of the hall drawn in bands: the sky through a window, blue above and, low over the
        # horizon, a pale green-blue that is green enough for the cloth's bounds too; the cloth;
        # the room's walls. The pale sky counts as sky, the first of the three it fits, and as
        # nothing else: the cloth's count is the cloth's pixels alone.
        bands = [((190, 200, 230), 3), ((170, 215, 195), 2), ((40, 120, 60), 4), ((90, 85, 80), 5)]
        width = 7
        picture = Picture(width, sum(rows for _, rows in bands),
                          b"".join(bytes(rgb) * (width * rows) for rgb, rows in bands))
        counts = count_colours(picture)
        self.assertEqual(counts[Colour.SKY], 5 * width)
        self.assertEqual(counts[Colour.CLOTH], 4 * width)
        self.assertEqual(counts[Colour.ROOM], 5 * width)

    def test_counts_within_regions(self) -> None:
        # Left half menu plates, right half cloth, one lamp pixel on each side.
        w, h = 10, 4
        data = bytearray()
        for y in range(h):
            for x in range(w):
                rgb = (122, 75, 38) if x < 5 else (40, 120, 60)
                if y == 0 and x in (1, 8):
                    rgb = (250, 220, 160)
                data += bytes(rgb)
        picture = Picture(w, h, bytes(data))
        counts = count_colours(picture, {Colour.LAMP: lambda x, y, w, h: x > w * 0.4})
        self.assertEqual(counts[Colour.CLOTH], 19)
        self.assertEqual(counts[Colour.LAMP], 1)
        self.assertEqual(counts[Colour.MENU_PLATE], 19)
        self.assertEqual(count_split(picture, Colour.MENU_PLATE, lambda x, y, w, h: x < w * 0.36), (15, 4))


if __name__ == "__main__":
    unittest.main()
