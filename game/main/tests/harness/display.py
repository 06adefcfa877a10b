"""An X display the cases see and drive: screen grabs (xwd), the pointer and the keyboard (xdotool;
with no window manager, keys go to the window under the pointer), windows by name, and a recorder
of the screen's last seconds."""
from __future__ import annotations

import os
import re
import shutil
import subprocess
import threading
import time
from collections import deque
from pathlib import Path
from typing import Callable, Iterable, Optional

from .progress import CaseFailure
from .screen import Picture, Rect, load_picture

# The class of every window of the game's program (Wine names it after the program).
GAME_CLASS = r"^pool\.exe$"


class Display:
    def __init__(self, name: str) -> None:
        self.name = name
        self.env = dict(os.environ, DISPLAY=name)
        self.keys_held: set[str] = set()

    def __repr__(self) -> str:
        return f"Display({self.name})"

    def run(self, *args: str, check: bool = True) -> str:
        done = subprocess.run(args, env=self.env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if check and done.returncode != 0:
            raise CaseFailure(f"{' '.join(args)} failed on {self.name}: {done.stderr.strip()}")
        return done.stdout

    def xdotool(self, *args: str) -> str:
        return self.run("xdotool", *args)

    # ---- the pointer and the keyboard ----

    def move(self, x: int, y: int) -> None:
        self.xdotool("mousemove", str(x), str(y))

    def move_by(self, dx: int, dy: int) -> None:
        self.xdotool("mousemove_relative", "--", str(dx), str(dy))

    def pointer(self) -> tuple[int, int]:
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values.get("X", "-1")), int(values.get("Y", "-1"))

    def click_at(self, x: int, y: int, check: Callable[[], None] = lambda: None) -> None:
        """The pointer to a point and a click there, pressed and released over a few frames; `check`,
        once the pointer is there, may refuse the click (by raising). X gives a button to wherever the
        pointer is when it comes, and another program on the display may have moved the pointer
        since (a Windows program that gives the mouse back puts the cursor where it was when it took
        it): the press and the release each come in one command with the pointer put there again."""
        self.move(x, y)
        time.sleep(0.3)
        check()
        self.xdotool("mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(0.2)
        self.xdotool("mousemove", str(x), str(y), "mouseup", "1")
        time.sleep(0.2)

    def click(self) -> None:
        self.xdotool("click", "1")

    def key(self, name: str) -> None:
        self.xdotool("key", name)

    def key_down(self, name: str) -> None:
        self.xdotool("keydown", name)
        self.keys_held.add(name)

    def key_up(self, name: str) -> None:
        self.xdotool("keyup", name)
        self.keys_held.discard(name)

    def release_keys(self) -> None:
        """Lets go every key held (on a shared display it would go on typing into the next case's
        window)."""
        for name in sorted(self.keys_held):
            self.run("xdotool", "keyup", name, check=False)
        self.keys_held.clear()

    def type(self, text: str, delay_ms: int = 120) -> None:
        self.xdotool("type", "--delay", str(delay_ms), text)

    def size(self) -> tuple[int, int]:
        width, height = self.xdotool("getdisplaygeometry").split()
        return int(width), int(height)

    # ---- windows ----

    def game_windows(self, pids: Iterable[int]) -> list[str]:
        """The visible windows of the game that these processes made: Wine marks each X window with
        its process's id. (Which windows appeared since an earlier look says nothing sure of whose
        they are: a look that missed the first copy's window counts it as the second's.)"""
        found: set[str] = set()
        for pid in pids:
            done = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--classname",
                                   GAME_CLASS], env=self.env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
            found.update(done.stdout.split())
        return sorted(found)

    def window_at(self, x: int, y: int) -> Optional[str]:
        """The game's window that a click at a point goes to: the top one there among those shown
        (None where no window of the game is)."""
        shown = {int(w) for w in self.game_window_ids()}
        return top_window_at(self.run("xwininfo", "-root", "-children"), shown, x, y)

    def game_window_ids(self) -> list[str]:
        """Every visible window of a copy of the game, by its class (Wine's name of the program; the
        title is the language's)."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", GAME_CLASS], env=self.env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        return done.stdout.split()

    def window_pid(self, window: str) -> Optional[int]:
        """The id of the process that made a window (None when the window does not say)."""
        out = self.run("xdotool", "getwindowpid", window, check=False).strip()
        return int(out) if out.isdigit() else None

    def pid_at(self, x: int, y: int) -> Optional[int]:
        """The process whose game window a click at a point goes to (None: no game window there)."""
        window = self.window_at(x, y)
        return self.window_pid(window) if window is not None else None

    def window_rect(self, window: str) -> Rect:
        """Where a window lies on the screen: its upper-left corner, width and height."""
        rect = parse_window_info(self.run("xwininfo", "-id", window))
        if rect is None:
            raise CaseFailure(f"xwininfo gave no place for the window {window}")
        return rect

    def window_origin(self, window: str) -> tuple[int, int]:
        rect = self.window_rect(window)
        return rect.left, rect.top

    def move_window(self, window: str, x: int, y: int) -> None:
        self.xdotool("windowmove", window, str(x), str(y))

    # ---- the screen ----

    def grab(self, path: Path, tries: int = 3) -> None:
        """The screen now, as an XWD file (fast: converted when read). The X server may refuse one
        read while another program maps a window: it is tried again."""
        for attempt in range(tries):
            part = path.with_suffix(".part")
            with open(part, "wb") as out:
                done = subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=out,
                                      stderr=subprocess.PIPE, text=False)
            if done.returncode == 0:
                part.replace(path)
                return
            if attempt == tries - 1:
                raise CaseFailure(f"cannot read the screen {self.name}: {done.stderr.decode(errors='replace')}")
            time.sleep(0.3)

    def picture(self, path: Path, area: Optional[Rect] = None) -> Picture:
        self.grab(path)
        picture = load_picture(path)
        return picture.crop(area) if area else picture


def parse_window_info(text: str) -> Optional[Rect]:
    """A window's place on the screen from what "xwininfo -id" says of it (None when it does not)."""
    values = []
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        m = re.search(rf"^\s*{key}:\s*(-?\d+)\s*$", text, re.M)
        if m is None:
            return None
        values.append(int(m[1]))
    return Rect(*values)


_CHILD = re.compile(r"^\s+0x([0-9a-fA-F]+)\b.*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$")


def top_window_at(children: str, shown: set[int], x: int, y: int) -> Optional[str]:
    """The top window at a point among `shown`, from the root's children as "xwininfo -root
    -children" lists them: the top one first, each with its size and its place on the screen."""
    for line in children.splitlines():
        m = _CHILD.match(line)
        if not m or int(m[1], 16) not in shown:
            continue
        width, height, left, top = (int(v) for v in m.group(2, 3, 4, 5))
        if left <= x < left + width and top <= y < top + height:
            return str(int(m[1], 16))
    return None


class Recorder:
    """Grabs a display every two seconds in a thread of its own and keeps the last five grabs,
    which a failure keeps as pictures (the screen of its last seconds)."""

    def __init__(self, display: Display, folder: Path, keep: int = 5, every: float = 2.0) -> None:
        self.display = display
        self.folder = folder
        self.keep = keep
        self.every = every
        self.grabs: deque[Path] = deque()
        self._stop = threading.Event()
        self._thread: Optional[threading.Thread] = None
        self._count = 0

    def start(self) -> None:
        if self._thread is not None:
            return
        self.folder.mkdir(parents=True, exist_ok=True)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self) -> None:
        while not self._stop.is_set():
            self._grab()
            self._stop.wait(self.every)

    def _grab(self) -> None:
        path = self.folder / f"{self._count:05d}.xwd"
        self._count += 1
        try:
            self.display.grab(path, tries=1)
        except (CaseFailure, OSError):
            return
        self.grabs.append(path)
        while len(self.grabs) > self.keep:
            self.grabs.popleft().unlink(missing_ok=True)

    def stop(self) -> None:
        self._stop.set()
        if self._thread is not None:
            self._thread.join()
            self._thread = None

    def keep_as_png(self, out: Path, prefix: str) -> int:
        """Stops, grabs once more, and writes the grabs oldest first as PREFIX-1.png ...; their
        count."""
        self.stop()
        if not self.folder.is_dir():
            return 0
        self._grab()
        k = 0
        for grab in list(self.grabs):
            try:
                picture = load_picture(grab)
            except (OSError, ValueError, subprocess.CalledProcessError):
                continue
            k += 1
            picture.save_png(out / f"{prefix}-{k}.png")
        return k


def have_tools(*names: str) -> bool:
    return all(shutil.which(n) for n in names)
