"""The game's start, as a player starts it from the folder it ships in:
  window   started from another current folder on fixture locale files, splash set, picture and
           settings: the localised title, the set's picture on the loading screen, the settings in
           the world and the frame (the window's size); the screen shows in the window's client
           area the frame the program presented (the world with the start menu over it), not the
           loading picture; it closes with 0, an empty log, the settings file untouched.
  startup  a fresh installation's start: screenshots all through start-up show the loading
           picture, then the start menu, and no black window between them; the client area is the
           settings' 800 x 600.
  errors   start-up faults, each ending in one clear report.
  package  the game laid out as it ships; every file the scenes name is in the data tree, every
           effect is in the package, compiled.
  update   an update package after one text changed holds that file alone and the game shows it;
           a truncated one is refused.
  ctrl-c   Ctrl-C at the start command ends the copies it started, as their Quit does.
"""
from __future__ import annotations

import os
import re
import subprocess
from pathlib import Path

from harness.case import Case
from harness.gamecopy import GameCopy, has_line
from harness.package import read_package
from harness.progress import CaseFailure
from harness.screen import Picture, differing_pixels, load_picture, parse_ppm
from harness.startcommand import StartCommand
from harness.wine import windows_path

from views import expect_start_menu, expect_world_frame


def write_lines(path: Path, lines: list[str]) -> None:
    path.write_bytes("".join(line + "\r\n" for line in lines).encode("latin-1"))


def fixture_settings(path: Path) -> None:
    """Settings of a player: a bound action, Game values and a window of 640 x 480."""
    write_lines(path, ['Controls {', '  0x3 "{6F1D2B61-D5A0-11CF-BFC7-444553540000}" 0x80001f04', '}',
                       'Game {', '  InvertY true', '  MusicVolume 0.25', '  Sensitivity 0.75', '  Volume 0.5', '}',
                       'Tk3D {', '  Video {', '    FullscreenMode 640 480 32', '    Windowed true', '  }', '}'])


def save_bmp(picture: Picture, path: Path) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as out:
        subprocess.run(["ppmtobmp"], input=picture.to_ppm(), stdout=out, stderr=subprocess.DEVNULL, check=True)


def fixture(copy: GameCopy) -> None:
    """Localised texts, a splash set of one green picture, and the settings above."""
    copy.loose("locale/settings.txt").write_text('charset "ANSI"\n')
    # The bundled texts stay (the menus show them); these replace the two start-up texts.
    with open(copy.loose("locale/strings.txt"), "a") as strings:
        strings.write('windowTitle "Billard-Tisch"\nloadingText "Bitte warten"\nmenu { windowTitle "not this one" }\n')
    save_bmp(Picture(320, 240, bytes((0x20, 0xC0, 0x40)) * (320 * 240)), copy.folder / "Media" / "ui" / "green.bmp")
    (copy.folder / "Media" / "ui" / "splash_set.txt").write_text("Default {\n  green.bmp\n}\nother { splash.bmp }\n")
    fixture_settings(copy.storage / "global.txt")


def expect_empty_log(copy: GameCopy) -> None:
    if copy.error_log():
        copy.case.log(copy.error_log())
        raise CaseFailure("the error log is not empty")


def case_window(case: Case) -> None:
    copy = GameCopy(case, "game")
    copy.layout()
    fixture(copy)
    settings_before = (copy.storage / "global.txt").read_bytes()
    copy.start(frames=20, hold=True, trace=True)
    copy.wait_for_frames()
    copy.wait_frames(3)
    screen = case.display.picture(case.work / "screen.xwd")
    status = copy.close_held()
    case.check(status == 0, f"Pool.exe exited with {status}")
    loading, frame = copy.shot_picture("loading"), copy.shot_picture("frame")
    expect_empty_log(copy)
    title = copy.shot_text("title.txt")
    case.check(title == "Billard-Tisch", f"the window's title is '{title}'")
    window = copy.window
    case.check(window.width == 640, f"the window is {window.width} pixels wide, not the 640 of the settings")
    centre = loading.pixel(window.width // 2, window.height // 2)
    case.check(centre == (32, 192, 64), f"the loading screen's centre is {centre}, not the set's green picture")
    for line in ('  0x3 "{6F1D2B61-D5A0-11CF-BFC7-444553540000}" 0x80001f04', '  InvertY true', '  MusicVolume 0.25',
                 '  Sensitivity 0.75', '  Volume 0.5', '    FullScreenMode 640 480 32', '    Windowed true'):
        has_line(copy.shots / "settings.txt", line)
    case.check((copy.storage / "global.txt").read_bytes() == settings_before, "global.txt changed")
    case.log("title, splash picture and settings as the fixture gives them")
    shown = screen.crop(window)
    for name in ("loading", "frame"):
        (case.shots_out / f"{name}.bmp").write_bytes((copy.shots / f"{name}.bmp").read_bytes())
    screen.save_png(case.shots_out / "screen.png")
    case.log(f"screenshots: {case.shots_out} (screen.png: the screen while the program ran)")
    case.check(shown != loading, "the window still shows the loading screen")
    # Frames go on while the program is held (the smoke drifts, the stars twinkle): the window shows
    # the presented frame but for at most one pixel in a hundred.
    try:
        changed = differing_pixels(shown, frame)
    except ValueError:
        raise CaseFailure("the window and the presented frame differ in size") from None
    case.log(f"the window differs from the presented frame in {changed} pixels")
    case.check(changed <= window.width * window.height // 100, "the window does not show the presented frame")
    case.log("the window shows the presented frame")
    # The world is the program's root scene: its frame shows the hall, its lamps and the table, and
    # the start menu over them.
    expect_world_frame(case, frame)
    expect_start_menu(case, frame)


def case_startup(case: Case) -> None:
    copy = GameCopy(case, "startup")
    copy.layout()
    caps = copy.folder / "caps"
    caps.mkdir()
    copy.start(frames=20, hold=True)
    window = copy.shots / "window.txt"
    grabs: list[Path] = []

    def grab_until_presented() -> bool:
        # A grab fails (BadWindow) when a window goes while it is read, as the loading window does:
        # that grab is dropped.
        path = caps / f"{len(grabs):05d}.xwd"
        try:
            copy.display.grab(path, tries=1)
            grabs.append(path)
        except CaseFailure:
            pass
        if window.is_file() and window.stat().st_size > 0:
            return True
        if not copy.running():
            raise copy.ended(f"the {copy.name}'s program ended before it presented its frames")
        return False

    case.step = "screenshots through start-up"
    copy.wait_working("its frames", grab_until_presented, every=0)
    copy.wait_for_frames()
    # The frames, presented.
    path = caps / f"{len(grabs):05d}.xwd"
    copy.display.grab(path, tries=5)
    grabs.append(path)
    status = copy.close_held()
    case.check(status == 0, f"Pool.exe exited with {status}")
    area = copy.window
    case.check((area.width, area.height) == (800, 600),
               f"the client area is {area.width} x {area.height}, not the settings' 800 x 600")
    case.log("the client area is the settings' 800 x 600")
    loading = copy.shot_picture("loading")
    # Each screenshot's client area: the loading picture (but for a few pixels), all black, or another
    # picture (the frames).
    seen: list[str] = []
    shown = None
    for grab in grabs:
        try:
            shown = load_picture(grab).crop(area)
        except (ValueError, subprocess.CalledProcessError):
            continue  # the window is not there yet
        if shown.is_black():
            kind = "black"
        elif differing_pixels(shown, loading) <= area.width * area.height // 100:
            kind = "loading"
        else:
            kind = "frame"
        if not seen or seen[-1] != kind:
            seen.append(kind)
    case.log(f"the window showed, in turn: {' '.join(seen)}")
    case.check("loading" in seen, "the loading picture never showed")
    case.check(seen[-1:] == ["frame"], "the window does not end on the frames")
    case.check("black" not in seen[seen.index("loading"):],
               "the window turned black between the loading picture and the start menu")
    if shown is not None:
        shown.save_png(case.build / "pool-smoke-startup.png")
    expect_start_menu(case, copy.shot_picture("frame"))


LOG_LINE = r"## \d\d/\d\d/\d\d # \d\d:\d\d:\d\d ## .* # "


def one_log_line(case: Case, log: str, message: str) -> None:
    """The log holds exactly one line, of the log's form, with the message (a regular expression),
    ended by CR LF."""
    case.check(log != "", "no error log")
    case.log(log.rstrip("\r\n"))
    case.check(log.count("\n") == 1 and log.endswith("\n"), "the error log does not hold exactly one line")
    case.check(re.match(LOG_LINE + message, log) is not None, "unexpected log line")
    case.check(log.endswith("\r\n"), "the log line does not end with CR LF")


def expect_package_refused(copy: GameCopy, package: str, what: str) -> None:
    """A folder holding a damaged package: start-up ends (non-zero exit) with one log line naming
    that package, and nothing else in Storage changes."""
    before = copy.storage_listing()
    status = copy.run()
    copy.case.check(status != 0, f"{what}: exit {status}")
    one_log_line(copy.case, copy.error_log(), rf"Tk3D::JPackage: package '.*{package}\.tpk' is damaged")
    copy.case.check(copy.storage_listing() == before, f"{what}: Storage changed")


def case_errors(case: Case) -> None:
    # No splash description: no package, only the locale files.
    nosplash = GameCopy(case, "nosplash")
    nosplash.layout()
    for package in nosplash.folder.glob("data*.tpk"):
        package.unlink()
    nosplash.loose("locale/settings.txt")
    nosplash.loose("locale/strings.txt")
    status = nosplash.run()
    case.check(status != 0, "a missing splash description exited with 0")
    one_log_line(case, nosplash.error_log(), 'Can not open resource file "ui/splash.txt"')

    # A splash picture whose header promises 60000 x 60000 pixels in a file of 70 KB.
    lying = GameCopy(case, "lying")
    lying.layout()
    splash = lying.loose("ui/splash.bmp")
    data = bytearray(splash.read_bytes())
    data[18:26] = b"\x60\xea\x00\x00\x60\xea\x00\x00"
    splash.write_bytes(bytes(data))
    status = lying.run()
    case.check(status == 0, f"a splash picture whose header lies: exit {status}")
    if lying.error_log():
        case.log(lying.error_log())
        raise CaseFailure("a splash picture whose header lies was logged")
    shot = lying.shot_picture("loading")
    case.check(len(shot.rgb) - shot.rgb.count(0) < 50000, "the lying picture was drawn")

    # One damaged package between two good (empty) ones.
    damaged = GameCopy(case, "package")
    damaged.layout()
    empty = b"\x00\x00\x00\x00\x20\x00\x00\x00" + bytes(24)  # no entries
    (damaged.folder / "data0001.tpk").write_bytes(empty)
    (damaged.folder / "data0003.tpk").write_bytes(empty)
    (damaged.folder / "data0002.tpk").write_text("not a package\n")
    expect_package_refused(damaged, "data0002", "a damaged package")

    # A file where the Storage folder belongs.
    nostorage = GameCopy(case, "nostorage")
    nostorage.layout()
    subprocess.run(["rm", "-rf", str(nostorage.storage)], check=True)
    nostorage.storage.write_text("settings\n")
    status = nostorage.run()
    case.check(status != 0, f"Storage as a file: exit {status}")
    case.check("Storage is not a folder" in nostorage.stderr_text(), "Storage as a file was not reported")
    case.check(nostorage.storage.read_text() == "settings\n", "the file named Storage changed")

    # Syntax errors in the texts and in the settings, with a line already in the log.
    for name, message in (
            ("strings", r'File ".*strings.txt", line 2, column 2 - Opening section while data is expected'),
            ("global", r'File ".*global.txt", line 3, .* - Attempt to leave section before all data is read')):
        broken = GameCopy(case, f"syntax-{name}")
        broken.layout()
        (broken.folder / "Media" / "locale").mkdir(parents=True)
        fixture_settings(broken.storage / "global.txt")
        if name == "strings":
            (broken.folder / "Media" / "locale" / "strings.txt").write_text('windowTitle "Pool"\n{ loadingText "x" }\n')
        else:
            write_lines(broken.storage / "global.txt", ["Game {", "  InvertY true", "  DebugStats true", "}"])
        earlier = "## 01/01/26 # 00:00:00 ## earlier # line\r\n"
        (broken.storage / "errorlog.txt").write_bytes(earlier.encode())
        before = (broken.storage / "global.txt").read_bytes()
        status = broken.run()
        case.check(status != 0, f"a syntax error in {name}: exit {status}")
        log = broken.error_log()
        case.check(log.startswith(earlier), "the earlier log line was lost")
        one_log_line(case, log[len(earlier):], message)
        case.check((broken.storage / "global.txt").read_bytes() == before, "global.txt changed")
    case.log("start-up faults reported")


def tpker(case: Case, folder: Path, *args: str) -> None:
    """TPKer under Wine in a folder; its console output goes to tpker.txt in the work folder."""
    with open(case.work / "tpker.txt", "wb") as out:
        done = subprocess.run(["wine", str(case.build / "bin" / "TPKer.exe"), *args], cwd=folder, env=case.env,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    output = (case.work / "tpker.txt").read_text(encoding="latin-1").replace("\r", "")
    if done.returncode != 0 or "Done." not in output.splitlines():
        case.log(output)
        raise CaseFailure(f"TPKer {' '.join(args)} " + ("failed" if done.returncode else "did not finish"))


def data_tree(case: Case) -> Path:
    """The data tree the build packed (data/pack.sh)."""
    tree = case.build / "DataTree"
    case.check((tree / "locale").is_dir(), f"no data tree in {tree} (build the target pool_package)")
    return tree


def case_package(case: Case) -> None:
    tree = data_tree(case)
    game = GameCopy(case, "game")
    game.layout()
    listing = sorted(p.name for p in game.folder.iterdir())
    case.check(listing == ["Pool.exe", "Storage", "data0000.tpk"], f"the laid-out folder holds: {' '.join(listing)}")
    # Every file a scene names is in the tree.
    tpker(case, case.work, "/r", "-s", "references.txt", windows_path(tree))
    report = (case.work / "references.txt").read_text(encoding="latin-1").replace("\r", "").splitlines()
    scenes = [line for line in report if line.endswith(".scn ->")]
    case.check(bool(scenes), "the report names no scene")
    # TPKer marks a file it cannot find at the end of the file's own line.
    unsolved = [i for i, line in enumerate(report) if line.endswith("    - UNSOLVED!")]
    if unsolved:
        for i in unsolved:
            case.log("\n".join(report[max(0, i - 3):i + 1]))
        raise CaseFailure("scenes name files the data tree lacks")
    case.log(f"{len(scenes)} scenes, every file they name is there")
    # Every effect of the tree is in the package, compiled.
    items = read_package(game.folder / "data0000.tpk")
    expected = sorted(str(p.relative_to(tree)).replace("/", "\\") for p in tree.rglob("*.fx") if p.is_file())
    effects = [item for item in items if item.name.lower().endswith(".fx")]
    packed = sorted(item.name for item in effects)
    case.check(bool(expected), "the data tree holds no effect")
    case.check(expected == packed, f"the package's effects ({' '.join(packed)}) are not the tree's ({' '.join(expected)})")
    uncompiled = [item.name for item in effects if item.head != b"TKFX"]
    case.check(not uncompiled, f"effects stored uncompiled: {' '.join(uncompiled)}")
    case.log(f"{len(packed)} effects, all compiled")


def expect_splash_picture(case: Case, loading: Picture) -> None:
    """The loading screen's centre, against the same place of the bundled splash picture scaled to
    the window: within a few steps of each colour."""
    w, h = loading.width, loading.height
    scaled = subprocess.run(f'bmptopnm "{case.data}/Media/ui/splash.bmp" 2>/dev/null | pamscale -xsize {w} -ysize {h} '
                            f'| pamdepth 255', shell=True, capture_output=True, check=True).stdout
    shown, expected = loading.pixel(w // 2, h // 2), parse_ppm(scaled).pixel(w // 2, h // 2)
    case.log(f"loading screen centre: {shown} (the splash picture: {expected})")
    case.check(all(abs(a - b) <= 24 for a, b in zip(shown, expected)), "the loading screen does not show the splash picture")


def case_update(case: Case) -> None:
    update = GameCopy(case, "update")
    update.layout()
    # One text changed in a copy of the tree (times kept): the update package holds that file alone.
    data_tree(case)
    tree = case.work / "tree"
    tree.mkdir()
    subprocess.run(["cp", "-a", f"{case.build / 'DataTree'}/.", str(tree)], check=True)
    strings = tree / "locale" / "strings.txt"
    stamp = strings.stat().st_mtime
    text = strings.read_bytes()
    changed = re.sub(rb"(?m)^windowTitle [^\r\n]*", b'windowTitle "Pool, updated"', text)
    case.check(changed != text, "no windowTitle line in strings.txt")
    strings.write_bytes(changed)
    os.utime(strings, (stamp + 60, stamp + 60))
    tpker(case, update.folder, "/u", "-s", "data????.tpk", windows_path(tree))
    package = update.folder / "data0001.tpk"
    case.check(package.is_file(), "TPKer /u wrote no data0001.tpk")
    items = [item.name for item in read_package(package)]
    case.check(items == ["locale\\strings.txt"], f"data0001.tpk holds: {' '.join(items)}")
    update_package = package.read_bytes()

    # The game on its packages alone: the loading screen with the splash picture, the start menu,
    # the changed title, an empty log.
    status = update.run()
    if status != 0:
        case.log(update.error_log() + update.stderr_text())
        raise CaseFailure(f"Pool.exe exited with {status}")
    expect_empty_log(update)
    for name in ("loading", "frame"):
        update.shot_picture(name).save_png(case.shots_out / f"packages-{name}.png")
    title = update.shot_text("title.txt")
    case.check(title == "Pool, updated", f"the window's title is '{title}'")
    case.log("the window's title is the update package's")
    expect_splash_picture(case, update.shot_picture("loading"))
    frame = update.shot_picture("frame")
    expect_world_frame(case, frame)
    expect_start_menu(case, frame)

    # A truncated update package ends start-up with one line naming it; Storage stays as it was.
    truncated = GameCopy(case, "truncated")
    truncated.layout()
    (truncated.folder / "data0001.tpk").write_bytes(update_package[:len(update_package) // 2])
    expect_package_refused(truncated, "data0001", "a truncated update package")
    case.log("a truncated update package is reported")


def ctrl_c(case: Case, name: str, second: bool, display: bool) -> None:
    """Starts the game with the start command in a session of its own, as a terminal runs it, and
    presses Ctrl-C there once its frames run. With `second`, a second copy starts beside the first
    in a folder of its own (the run command's --second); without `display` it runs on a virtual
    display of its own."""
    copies = [GameCopy(case, name)] + ([GameCopy(case, f"{name}-2")] if second else [])
    first = copies[0]
    for copy in copies:
        copy.layout()
        # What the player changed: here, in the settings file the game starts from (synchronised
        # presenting, VSyncType 0). The game, closed as its Quit closes it, writes what it holds.
        settings = copy.storage / "global.txt"
        settings.write_bytes(settings.read_bytes().replace(b"VSyncType 1", b"VSyncType 0"))
    start = StartCommand(copies, frames=20, display=display)
    first.wait_for_frames()
    for copy in copies:
        case.check(copy.running(), f"the game in {copy.folder} does not run")
    start.interrupt()
    case.step = "waiting for the start command to end on Ctrl-C"
    try:
        case.wait("the start command's end", start.ended)
    finally:
        case.log(start.output())
    for copy in copies:
        case.check(not copy.running(), f"Ctrl-C left the game in {copy.folder} running")
        has_line(copy.storage / "global.txt", "    VSyncType 0")
        kept = (copy.storage / "global.txt").read_bytes().replace(b"\r", b"")
        held = (first.shots / "settings.txt").read_bytes().replace(b"\r", b"")
        case.check(kept == held, f"after Ctrl-C, {copy.storage}/global.txt is not the settings the game held")


def case_ctrl_c(case: Case) -> None:
    # On the display, two copies (as the run command's --second starts them).
    ctrl_c(case, "display", second=True, display=True)
    ctrl_c(case, "virtual", second=False, display=False)
    case.log("Ctrl-C ends the game on both displays, two copies at once on the first, and keeps the settings")
