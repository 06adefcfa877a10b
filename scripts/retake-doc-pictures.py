#!/usr/bin/env python3
"""Retakes the docs' pictures (docs/*.png) from the frames the device tests save.

    scripts/retake-doc-pictures.py [SHOTS_DIR]

Runs the tests of PICTURES (world_win_tests of the Windows build, $TK_BUILD_DIR or build/windows,
under Wine on a virtual display) with TK_TEST_SHOTS naming build/windows/doc-pictures, or reads the
frames of an earlier run from SHOTS_DIR, and writes each frame that changed as its picture, saying
for each how many pixels changed. The tests must pass: no frame of a failed run is taken. Exit
status 0: the pictures are written; 1: a test failed or a frame is missing.
"""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "game" / "main" / "tests"))

from harness.screen import differing_pixels, load_picture  # noqa: E402
from harness.wine import windows_path  # noqa: E402

TEST_PROGRAM = "game/world/world_win_tests.exe"

# Each picture of the docs: the frame it is (the name the test saves it under, saveShot) and the
# test that saves it (a GoogleTest filter of world_win_tests).
PICTURES: dict[str, tuple[str, str]] = {
    "docs/start-menu.png": ("start-menu", "TableLook.TheBreakTheAimAndTheRollShowClothWoodAndBalls"),
    "docs/table-break.png": ("table-break", "TableLook.TheBreakTheAimAndTheRollShowClothWoodAndBalls"),
    "docs/table-rolling.png": ("table-rolling", "TableLook.TheBreakTheAimAndTheRollShowClothWoodAndBalls"),
    "docs/aim-spot.png": ("aim-spot-preview", "TableLook.TheAimSpotShowsWhereTheTipWillStrikeAndFollowsTheTipOffset"),
    "docs/carom.png": ("break-cue-drawn-billiard",
                       "GameTypes/MatchPanels.LeaveTheBallsAndTheDrawnCueClearAtTheBreakInEveryWindowSize/Billiard"),
    "docs/room.png": ("room_1_menus", "RoomLooks.HallAndClubShowWallsAndGlowingLamps"),
    "docs/terrace.png": ("terrace", "TerraceLook.IsOfferedAndShowsItsSkySunAndSea"),
}

def take_frames(build: Path, shots: Path) -> bool:
    """Runs the tests that save the pictures' frames into `shots`; whether they passed."""
    shots.mkdir(parents=True, exist_ok=True)
    for old in shots.glob("*.bmp"):
        old.unlink()
    tests = ":".join(dict.fromkeys(test for _, test in PICTURES.values()))
    env = dict(os.environ, TK_BUILD_DIR=str(build), TK_TEST_SHOTS=windows_path(shots))
    scripts = ROOT / "scripts"
    command = ["bash", str(scripts / "virtual-display.sh"), "run", "1280x1024", "bash", str(scripts / "wine-run.sh"),
               str(build / TEST_PROGRAM), "--gtest_brief=1", f"--gtest_filter={tests}"]
    print(f"taking the frames: {TEST_PROGRAM} --gtest_filter={tests}", flush=True)
    return subprocess.run(command, env=env).returncode == 0


def main(argv: list[str]) -> int:
    build = Path(os.environ.get("TK_BUILD_DIR") or ROOT / "build" / "windows").resolve()
    if len(argv) > 1:
        shots = Path(argv[1]).resolve()
    else:
        shots = build / "doc-pictures"
        if not take_frames(build, shots):
            print("a test that takes the pictures failed: no picture was written", file=sys.stderr)
            return 1
    missing = [f"{shots}/{frame}.bmp" for frame, _ in PICTURES.values() if not (shots / f"{frame}.bmp").is_file()]
    if missing:
        print("missing frames: " + ", ".join(missing), file=sys.stderr)
        return 1
    for picture, (frame, _) in PICTURES.items():
        new = load_picture(shots / f"{frame}.bmp")
        path = ROOT / picture
        old = load_picture(path) if path.is_file() else None
        if old is not None and (old.width, old.height) == (new.width, new.height):
            differing = differing_pixels(old, new)
            changed = f"{differing} of {new.width * new.height} pixels changed" if differing else "unchanged"
        else:
            differing = -1
            changed = "new" if old is None else f"was {old.width} x {old.height}"
        if differing:
            new.save_png(path)
        print(f"{picture}: {frame}.bmp, {new.width} x {new.height}: {changed}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
