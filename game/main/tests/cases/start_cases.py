"""The start command (scripts/start-game.sh, which scripts/run-game.sh runs) as a player sees it,
each part on an X display of its own (a virtual display of the size given):
  windows  two copies started the way "run-game.sh --second" starts them, on displays wide enough
           for both (1920 x 1080, and 1600 x 900, where the first window as Wine places it leaves
           no room beside it): the second copy's window comes to lie beside the first one's, the
           two clear of each other and wholly on the screen (the real windows' places, read with
           xwininfo); then the placing itself (scripts/place-window.sh) of two windows (xlogo's)
           on displays too narrow for them side by side: below the first when the screen is tall
           enough, else as far right and down as the screen allows, on the screen, with a line
           that says the two overlap.
  quiet    one copy started, which closes itself after its frames: nothing of ALSA's in the
           start's output (the MIDI sequencer that Wine's sound driver opens is one of ours with no
           ports), exit 0 and an empty error log. Sound and music still work: the sound tests
           (POOL_SOUND_TESTS: DirectSound's buffers, DirectMusic's segments played to their end)
           pass under the same Wine settings (scripts/wine-run.sh), and print nothing of ALSA's.
  log      what the start prints of the error log, which is kept across runs: nothing of an
           earlier run's lines, whether this run wrote nothing, wrote a line (a settings file it
           cannot read), or found the log emptied while it ran; and on a display without GLX,
           where Wine gives the game no GL context, the line naming the call that failed. A wait
           on copies that have ended fails at once, naming the copy and its log's line: the wait
           for the windows of two copies whose first cannot read its settings (the command starts
           the second all the same), and for the window of a copy without a GL context.
  own      Ctrl-C at one start command ends its own copy only: another start command's copy in
           the same Wine prefix, on the same display, goes on drawing frames.
  prefix   the start command without a display while the build's Wine prefix serves another one:
           that prefix's desktop process holds X windows of its display (the pointer's clip window
           among them), which a program of the prefix on the virtual display would use as its own
           (the first pointer clip, DirectInput's mouse in a match, ends the game on BadWindow).
           The game runs in a prefix whose desktop process is on the game's own display, runs its
           frames, and ends with 0 and an empty error log.
  once     one copy a folder: while one start command runs two copies, another start on either
           folder, or a layout of it, says so in one line and starts or writes nothing, and the two
           end cleanly; with its start command killed, a copy still holds its folder until it ends.
  run      the player's command (scripts/run-game.sh --second) on the build, through a build root
           of the case's own whose Windows build folder is the build (a link to it), with empty
           Storage folders: it lays the two copies out in folders beside the build folders (game
           and game2), each holding Pool.exe, the build's packages and Storage and nothing else,
           and starts them there; both run their frames and the command ends with 0 and empty
           error logs.
The copies run in the build's prefix (but for the prefix part's), whose Wine server every Windows
test shares.
"""
from __future__ import annotations

import os
import signal
import subprocess
import time
from pathlib import Path
from typing import Optional

from harness import procs
from harness.case import Case
from harness.display import Display
from harness.gamecopy import GameCopy
from harness.netns import virtual_display
from harness.progress import CaseFailure, Ended, Stall
from harness.screen import Rect
from harness.startcommand import StartCommand
from harness.wine import bring_up_desktop, desktop_display, kept_prefix, windows_path

from startup_cases import expect_empty_log, write_lines


def own_display(case: Case, size: tuple[int, int], *options: str) -> Display:
    """A virtual display of the case's own, there until the case ends."""
    display = case.stack.enter_context(
        virtual_display(size, 200 + os.getpid() % 500, case.limits.stall, options))
    case.stamp(" ".join([f"the X display {display.name}: {size[0]} x {size[1]}", *options]))
    return display


def two_windows_apart(case: Case, display: Display) -> None:
    """Two copies through one start command: their windows come apart, side by side, on the screen."""
    width, height = display.size()
    first, second = (GameCopy(case, f"{width}x{height}-{n}", display=display) for n in ("first", "second"))
    for copy in (first, second):
        copy.layout()
    start = StartCommand([first, second])
    windows = start.wait_windows(display)
    # The helper moves the second window as soon as it shows: the two come apart.
    places: list[Rect] = []

    def apart() -> bool:
        places[:] = [display.window_rect(w) for w in windows]
        return not places[0].overlaps(places[1])

    case.step = "waiting for the two windows to come apart"
    try:
        case.wait("the two windows apart", apart)
    except Stall:
        raise CaseFailure(f"the two windows still cover each other: {places[0]} and {places[1]}") from None
    a, b = places
    case.log(f"windows: {a} and {b}")
    screen = Rect(0, 0, width, height)
    case.check(a.within(screen) and b.within(screen), f"a window lies off the screen: {a} and {b}")
    case.check(a.beside(b), f"the windows are not side by side: {a} and {b}")
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"the start command ended with {status}")
    for copy in (first, second):
        expect_empty_log(copy)


def end_program(program: subprocess.Popen[bytes]) -> None:
    if program.poll() is None:
        program.kill()
    program.wait()


def logo_window(case: Case, display: Display, other: Optional[str] = None) -> tuple[subprocess.Popen[bytes], str]:
    """An xlogo of 800 x 600 at the screen's corner, and its window (other than `other`) once it
    shows. An xlogo that ends before its window shows is started again, and its output shown."""
    output = case.work / "xlogo.log"
    for _ in range(3):
        with open(output, "wb") as out:
            logo = subprocess.Popen(["xlogo", "-geometry", "800x600+0+0"], env=display.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT)
        case.stack.callback(end_program, logo)
        found: list[str] = []

        def shown() -> bool:
            listed = display.run("xdotool", "search", "--onlyvisible", "--class", "^xlogo$", check=False)
            found[:] = [w for w in listed.split() if w != other]
            return bool(found) or logo.poll() is not None

        case.step = "waiting for xlogo's window"
        case.wait("xlogo's window", shown, every=0.1)
        if found:
            return logo, found[0]
        case.log("xlogo ended before its window showed:\n" + output.read_text(errors="replace"))
    raise CaseFailure("xlogo ended three times before its window showed")


def placed_logo(case: Case, display: Display) -> tuple[Rect, str]:
    """Two xlogo windows of 800 x 600 at the screen's corner, the second placed beside the first
    (scripts/place-window.sh beside): where it went, and what the placing said."""
    first_logo, first = logo_window(case, display)
    second_logo, second = logo_window(case, display, first)
    done = subprocess.run(["bash", str(case.root / "scripts" / "place-window.sh"), "beside", first, second],
                          env=display.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    # The window moves once the X server has done it. One that never leaves the corner is
    # reported by the check of its place.
    case.step = "waiting for the second window to move"
    try:
        case.wait("the second window moved", lambda: display.window_origin(second) != (0, 0), every=0.1)
    except Stall:
        pass
    placed = display.window_rect(second)
    for logo in (first_logo, second_logo):
        end_program(logo)
    return placed, done.stderr


def case_start_windows(case: Case) -> None:
    for size in ((1920, 1080), (1600, 900)):
        two_windows_apart(case, own_display(case, size))

    placed, said = placed_logo(case, own_display(case, (1024, 1400)))
    case.check(placed == Rect(0, 648, 800, 600),
               f"on a screen of 1024 x 1400 the second window went to {placed}, not below the first (0 648)")
    if said:
        case.log(said)
        raise CaseFailure("placing two windows apart printed a line")
    case.log(f"below: {placed}")

    placed, said = placed_logo(case, own_display(case, (1280, 1024)))
    case.check(placed == Rect(480, 424, 800, 600),
               f"on a screen of 1280 x 1024 the second window went to {placed}, not to the far corner (480 424)")
    if "cannot hold two windows of 800 x 600 and 800 x 600 apart: the second covers 320 x 176 pixels" not in said:
        case.log(said)
        raise CaseFailure("no line says that the two windows overlap")
    case.log(f"corner: {placed}; {said.strip()}")


def case_start_quiet(case: Case) -> None:
    display = own_display(case, (1280, 1024))
    # The sound tests under the same Wine settings: they pass, and say nothing of ALSA's.
    sound_tests = os.environ.get("POOL_SOUND_TESTS", "")
    case.check(Path(sound_tests).is_file(), f"POOL_SOUND_TESTS names no sound test program: '{sound_tests}'")
    case.step = "the sound tests"
    output = case.work / "sound.log"
    try:
        with open(output, "wb") as out:
            done = subprocess.run(["bash", str(case.root / "scripts" / "wine-run.sh"), sound_tests],
                                  env=dict(case.env, DISPLAY=display.name), stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=case.limits.case)
    except subprocess.TimeoutExpired:
        raise CaseFailure(f"the sound tests did not end in {case.limits.case:g} s") from None
    said = output.read_text(errors="replace")
    if done.returncode != 0:
        case.log("\n".join(said.splitlines()[-30:]))
        raise CaseFailure("the sound tests failed")
    case.check("[  PASSED  ]" in said, "the sound tests ran no test")
    alsa_lines(case, said, "the sound tests' output")

    # The game, closing itself after its frames.
    copy = GameCopy(case, "game", display=display)
    copy.layout()
    start = StartCommand([copy])
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"the start command ended with {status}")
    window = copy.shots / "window.txt"
    case.check(window.is_file() and window.stat().st_size > 0, "the game did not reach its frames")
    alsa_lines(case, start.output(), "the start's output")
    expect_empty_log(copy)
    case.log("a quiet start; the sound tests pass")


def alsa_lines(case: Case, text: str, what: str) -> None:
    """Fails when the text holds a line of ALSA's (which it then shows)."""
    lines = [f"{n}:{line}" for n, line in enumerate(text.splitlines(), 1) if "ALSA" in line]
    if lines:
        case.log("\n".join(lines))
        raise CaseFailure(f"{what} holds lines of ALSA's")


# A settings file that the game cannot read: it ends at once, with a line naming the file in its
# error log.
UNREADABLE_SETTINGS = ["Game {", "  InvertY true", "  DebugStats true", "}"]


def log_kept(case: Case, display: Display) -> None:
    game = GameCopy(case, "kept", display=display)
    game.layout()
    log = game.storage / "errorlog.txt"
    earlier = "## 01/01/26 # 00:00:00 ## earlier # a line of an earlier run"
    write_lines(log, [earlier, earlier])

    # A run that writes nothing to the log.
    start = StartCommand([game])
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"the start command ended with {status}")
    said = start.output()
    case.check("earlier run" not in said and "Error log" not in said, "a run that wrote nothing printed the log")

    # A run that writes a line: a settings file that the game cannot read.
    settings = game.storage / "global.txt"
    kept = settings.read_bytes()
    write_lines(settings, UNREADABLE_SETTINGS)
    start = StartCommand([game])
    status = start.wait_end()
    settings.write_bytes(kept)
    case.check(status != 0, "the start command ended with 0")
    said = start.output()
    case.check("global.txt" in said, "the line this run wrote was not printed")
    case.check("earlier run" not in said, "an earlier run's lines were printed")

    # A log emptied while the game runs: all that it then holds is this run's.
    start = StartCommand([game])
    start.wait_frames()
    log.write_bytes(b"")
    with open(log, "ab") as out:
        out.write(b"## 01/01/26 # 00:00:00 ## this run # written after the log was emptied\r\n")
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"the start command ended with {status}")
    case.check("written after the log was emptied" in start.output(), "the emptied log's new line was not printed")
    case.log("the start prints the lines of its own run only")


def log_no_gl(case: Case, display: Display) -> None:
    """No GLX on the display: Wine cannot make Direct3D. The unattended copy shows no error box (no
    one would close it): it ends, and the start prints the log's line that names the call."""
    game = GameCopy(case, "no-gl", display=display)
    game.layout()
    start = StartCommand([game])

    def no_window() -> None:
        if display.game_window_ids():
            raise CaseFailure("the game showed a window (an error box) instead of ending")

    status = start.wait_end(no_window)
    case.check(status != 0, "the start command ended with 0")
    case.check("## CApplication::createWindowAndDevice # Direct3DCreate9 failed" in start.output(),
               "the start did not print the line naming the call that failed")
    case.log("a start without a GL context says why")


def windows_of_ended(case: Case, start: StartCommand, display: Display, ended: GameCopy, line: str) -> None:
    """The wait for the start's windows fails as soon as the copy `ended` has ended (Ended, not a
    limit waited out), naming that copy and a line of its error log."""
    since = time.monotonic()
    try:
        start.wait_windows(display)
    except Ended as failure:
        said = str(failure)
    else:
        raise CaseFailure(f"the windows showed, although the {ended.name} had ended")
    seconds = time.monotonic() - since
    case.log(f"the wait for the windows failed after {seconds:.1f} s: {said}")
    case.check(said.startswith(f"the {ended.name}'s program has ended") and line in said,
               f"the wait's failure does not name the {ended.name} and its error log's line {line!r}")
    case.check(seconds < case.limits.stall, f"the wait failed only after {seconds:.0f} s")


def wait_on_no_gl(case: Case, display: Display) -> None:
    """A wait for the window of a copy that cannot start (no GL context) fails at once, with the
    error log's line that names the call."""
    game = GameCopy(case, "no-gl-window", display=display)
    game.layout()
    start = StartCommand([game])
    windows_of_ended(case, start, display, game, "# Direct3DCreate9 failed")
    start.wait_end()


def wait_on_first_ended(case: Case, display: Display) -> None:
    """Two copies through one start command, the first ending at once (a settings file it cannot
    read): the command starts the second all the same, and the second's window is not taken for
    the first's. The wait for the windows fails at once, naming the first."""
    first, second = (GameCopy(case, name, display=display) for name in ("first", "second"))
    for copy in (first, second):
        copy.layout()
    write_lines(first.storage / "global.txt", UNREADABLE_SETTINGS)
    start = StartCommand([first, second])
    windows_of_ended(case, start, display, first, "global.txt")
    start.close()
    status = start.wait_end()
    case.check(status != 0, "the start command ended with 0")


def case_start_log(case: Case) -> None:
    display = own_display(case, (1280, 1024))
    log_kept(case, display)
    wait_on_first_ended(case, display)
    no_gl = own_display(case, (1280, 1024), "-extension", "GLX")
    log_no_gl(case, no_gl)
    wait_on_no_gl(case, no_gl)


def frame_lines(path: Path) -> int:
    """The lines of a copy's frame counts (one a second)."""
    try:
        return len(path.read_bytes().splitlines())
    except FileNotFoundError:
        return 0


def case_start_own(case: Case) -> None:
    """Two start commands in the same prefix and on the same display, each with its own copy and
    shots folder; Ctrl-C (SIGINT to its process group, as a terminal sends it) at the first."""
    display = own_display(case, (1280, 1024))
    first, other = (GameCopy(case, name, display=display) for name in ("first", "other"))
    starts = []
    for copy in (first, other):
        copy.layout()
        starts.append(StartCommand([copy], trace=True))
    for start in starts:
        start.wait_frames()
    starts[0].interrupt()
    status = starts[0].wait_end()
    case.check(status == 130, f"the first start command ended with {status}, not 130")
    # The other copy draws on: two more seconds of frames (its frame count, once a second).
    frames = other.storage / "trace-frames.txt"
    seen = frame_lines(frames)

    def drawn_on() -> Optional[int]:
        if not other.running():
            raise CaseFailure("Ctrl-C at one start command ended the other's copy")
        return frame_lines(frames) if frame_lines(frames) >= seen + 2 else None

    case.step = "the other copy drawing on"
    try:
        drawn = other.wait_for("two more seconds of the other's frames", drawn_on)
    except CaseFailure:
        case.log(starts[1].output())
        raise
    starts[1].close()
    status = starts[1].wait_end()
    case.check(status == 0, f"the other start command ended with {status}")
    case.log(f"Ctrl-C ended its own copy; the other drew {drawn - seen} more seconds of frames")


def case_start_prefix(case: Case) -> None:
    # The build's prefix on a display (the test command's, else one of the case's own), kept
    # running while the game starts: its desktop process with it.
    display = case.display if case.display.name else own_display(case, (1024, 768))
    env = dict(case.env, DISPLAY=display.name)
    build_prefix = Path(env["WINEPREFIX"])
    case.stamp(f"the build's prefix on {display.name}")
    case.step = "starting the build's prefix"
    case.stack.enter_context(kept_prefix(env, (), case.limits.stall))
    desktops: list[str] = []

    def has_desktop() -> bool:
        # A Wine server may run without its desktop process: it ended with the last program on
        # its desktop.
        found = desktop_display(build_prefix)
        if found is None:
            bring_up_desktop(env, (), case.limits.stall)
            return False
        desktops.append(found)
        return True

    case.wait("the build's prefix's desktop process", has_desktop, every=1.0)
    build_display = desktops[0]
    case.log(f"the build's prefix {build_prefix}: its desktop on {build_display}")

    # The game laid out, started without a display, held after its first frames.
    game = GameCopy(case, "game")
    game.layout()
    start = StartCommand([game], display=False)
    case.stamp("the start command started")
    start.wait_frames()

    # The game's process: its prefix and display, and where that prefix's desktop process lives.
    case.step = "the game's prefix and display"
    shots = windows_path(game.shots)
    found = [e for e in (procs.environment(pid) for pid in game.pids())
             if e.get("POOL_SMOKE_DIR") == shots and e.get("DISPLAY")]
    case.check(bool(found), "no process of the game found")
    game_prefix, game_display = found[-1].get("WINEPREFIX", ""), found[-1]["DISPLAY"]
    game_desktop = desktop_display(Path(game_prefix)) or "(none)"
    case.log(f"the game: prefix {game_prefix}, display {game_display}, its prefix's desktop on {game_desktop}")
    case.check(game_display != build_display, "the game did not get a display of its own")
    case.check(game_desktop == game_display,
               f"the game runs on {game_display} in a prefix whose desktop process is on {game_desktop}")

    case.stamp("the game's frames ran")
    start.close()
    status = start.wait_end()
    case.stamp("the start command ended")
    case.check(status == 0, f"the start command ended with {status}")
    expect_empty_log(game)
    case.log("the game ran on a virtual display in a prefix of that display and ended with 0")


def refused_start(case: Case, display: Display, copy: GameCopy, n: int) -> None:
    """A start command on the folder of a copy that runs: it says so in one line, naming the
    folder, ends with 1, and starts nothing (no further window, no frames of a copy of its own)."""
    windows = len(display.game_window_ids())
    again = StartCommand([copy], shots=case.work / f"refused-{n}" / "shots")

    def ended() -> bool:
        if (again.shots / "window.txt").is_file() or len(display.game_window_ids()) > windows:
            case.log(again.output())
            raise CaseFailure(f"a start on the folder of the running {copy.name} started another copy")
        return again.ended()

    case.step = f"a start on the folder of the running {copy.name}"
    copy.wait_working("the refused start's end", ended)
    status = again.wait_end()
    said = again.output().strip()
    case.check(status == 1, f"the refused start ended with {status}, not 1")
    case.check(len(said.splitlines()) == 1 and f"the game in {copy.folder} is running already" in said,
               f"the refused start did not say so in one line: {said!r}")


def case_start_once(case: Case) -> None:
    """One copy on one folder: while a start command runs two copies (as "run-game.sh --second"
    starts them), a start on either folder, or a layout of it, says so in one line and changes
    nothing; the two draw on and end cleanly. The lock goes with the copy: with its start command
    killed (kill -9), a start is still refused while the copy runs, and runs once the copy is
    killed too."""
    display = own_display(case, (1920, 1080))
    first, second = (GameCopy(case, name, display=display) for name in ("first", "second"))
    for copy in (first, second):
        copy.layout()
    start = StartCommand([first, second], trace=True)
    start.wait_windows(display)
    for n, copy in enumerate((first, second), 1):
        refused_start(case, display, copy, n)

    # A layout would copy the build's Pool.exe over the running one, whose time differs now.
    pool = first.folder / "Pool.exe"
    os.utime(pool, (1, 1))
    done = first.layout(check=False)
    case.check(done.returncode == 1 and "running already" in done.stderr,
               f"a layout of the running first's folder ended with {done.returncode}: {done.stderr!r}")
    case.check(pool.stat().st_mtime == 1, "a layout of the running first's folder wrote its Pool.exe")

    frames = first.storage / "trace-frames.txt"
    seen = frame_lines(frames)
    case.step = "the first copy drawing on"
    first.wait_for("two more seconds of the first's frames",
                   lambda: frame_lines(frames) >= seen + 2 or None)
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"the start command of the two ended with {status}")
    for copy in (first, second):
        expect_empty_log(copy)

    # The start command killed: the copy runs on, and holds the folder.
    start = StartCommand([first])
    start.wait_frames()
    os.kill(start.process.pid, signal.SIGKILL)
    start.process.wait()
    refused_start(case, display, first, 3)
    first.kill()
    case.step = "the killed copy's start gone"
    case.wait("no program of the first's folder", lambda: not procs.pids_with(str(first.folder)))
    start = StartCommand([first])
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"a start after the copy was killed ended with {status}")
    case.log("one copy a folder: the starts on running copies said so and started nothing")


def case_start_run(case: Case) -> None:
    display = own_display(case, (1920, 1080))
    root = case.work / "run"
    root.mkdir()
    (root / "windows").symlink_to(case.build)
    first, second = (GameCopy(case, f"run/{name}", display=display) for name in ("game", "game2"))
    # Storage folders of their own: the command copies none from the build folder's game and game2
    # (an earlier layout's there is the developer's).
    for copy in (first, second):
        copy.storage.mkdir(parents=True)
    start = StartCommand([first, second], shots=case.work / "run-shots", build_root=root)
    start.close()
    status = start.wait_end()
    case.check(status == 0, f"run-game.sh --second ended with {status}")
    window = start.shots / "window.txt"
    case.check(window.is_file() and window.stat().st_size > 0, "the game did not reach its frames")
    packages = sorted(p.name for p in (case.build / "packages").glob("data*.tpk"))
    shipped = sorted(["Pool.exe", "Storage", *packages])
    for copy in (first, second):
        held = sorted(p.name for p in copy.folder.iterdir()) if copy.folder.is_dir() else []
        case.check(held == shipped, f"{copy.folder} holds {' '.join(held) or 'nothing'}, not {' '.join(shipped)}")
        expect_empty_log(copy)
    case.log(f"run-game.sh laid the game out in {first.folder} and {second.folder}: {' '.join(shipped)}")
