"""Steps through the game's menus that several cases take, and the settings of a match."""
from __future__ import annotations

from pathlib import Path

from harness.gamecopy import GameCopy
from harness.progress import CaseFailure

START_MENU = dict(state="1", pages=".*page_startmenu_empty.*", modal="-")


def match_settings(path: Path, width: int = 640, height: int = 480) -> None:
    """Settings of a match: the default keys (S pulls the cue, the left button strikes), the mouse
    not inverted, a window of the size given."""
    lines = ['Game {', '  MusicVolume 0.25', '  Sensitivity 0.75', '  Volume 0.5', '}',
             'Tk3D {', '  Video {', f'    FullscreenMode {width} {height} 32', '    Windowed true', '  }', '}']
    path.write_bytes("".join(line + "\r\n" for line in lines).encode())


def new_profile(copy: GameCopy, page: str, name: str, typed: str | None = None) -> None:
    """A new profile made on a player page through its pop-up (`typed` as typed, if it differs)."""
    copy.click(page, "new")
    copy.wait_trace(modal="popup_player_edit")
    copy.wait_frames(3)  # its input line takes the keys
    copy.type_text(typed or name)
    copy.wait_frames(5)
    copy.click("popup_player_edit", "ok")
    copy.wait_trace(modal="-")
    try:
        profiles = (copy.storage / "players.txt").read_text(encoding="latin-1")
    except FileNotFoundError:
        raise CaseFailure("no players.txt after the profile was created") from None
    if f'"{name}"' not in profiles:
        copy.case.log(profiles)
        raise CaseFailure(f'the profile "{name}" was not saved (its typed name did not reach the game)')

