"""The case "match": a local match put together and left through the menus with the display's mouse
and keyboard. The start menu shows; the game settings page chooses nine-ball, then a game type with
another table ("wait" shows, the room reloads four frames later) and nine-ball again; on the player
page a profile is created in the pop-up (typed with two trailing blanks, which are dropped), added
with a computer player, and "play" starts the match with the two players in either order. Then
shots until each player has made one: Ann (at this computer) holds S and pulls the mouse back to
draw the cue and clicks to strike; the computer searches, animates its cue and strikes. Escape,
then the in-game menu's "quit" asks "popup_query_quit", whose "yes" returns to the start menu with
"resumegame" enabled; "quit" there writes the settings, and the program ends with 0 and an empty
log. Whether each shot followed the rules of nine-ball is the game's own tests' (NineBallTest);
here every shot is checked to have happened as the trace and the screen show it."""
from __future__ import annotations

import threading
import time
from typing import Optional

from harness import waiting
from harness.case import Case
from harness.cue import draw_cue, strike_here
from harness.gamecopy import GameCopy, has_line
from harness.gametrace import ShotEnd, Summary, TraceFile, TraceLine
from harness.progress import CaseFailure
from harness.screen import Colour, differing_pixels

from menus import START_MENU, match_settings, new_profile
from views import expect_aiming_frame, expect_start_menu, table_counts


class CueWatcher:
    """While shots are played: whenever the trace shows the computer's cue animation (state 7, which
    may last less than a second), grabs the screen once per shot, and keeps the first grab taken
    while the trace still showed the animation after it (the grab shows a frame of it)."""

    def __init__(self, copy: GameCopy) -> None:
        self.copy = copy
        self.trace = TraceFile(copy.trace.path)  # a reader of its own: this runs beside the case
        self.seen: Optional[tuple[int, int]] = None  # the shots ended before it, and the frame
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self) -> CueWatcher:
        self._thread.start()
        return self

    def __exit__(self, *exc: object) -> None:
        self._stop.set()
        self._thread.join()

    def _last(self) -> Optional[Summary]:
        self.trace.poll()
        return self.trace.last_summary()

    def _run(self) -> None:
        grabbed = None
        while not self._stop.is_set():
            line = self._last()
            if line is not None and line["state"] == "7" and line["shots"] != grabbed:
                grabbed = line["shots"]
                time.sleep(0.05)  # that frame has been presented
                path = self.copy.case.work / f"computer-cue-{grabbed}.xwd"
                try:
                    self.copy.display.grab(path, tries=1)
                except CaseFailure:
                    continue
                after = self._last()
                if self.seen is None and after is not None and after["state"] == "7":
                    self.seen = (int(grabbed), line.frame)
            self._stop.wait(0.03)


def rolling_frames(copy: GameCopy, n: int) -> None:
    """Reads of the screen while the balls of shot n roll: the first after the strike, then one every
    0.3 s until one differs from it. A loaded machine may present a frame a second or less, so a
    few reads may show the same frame; once the trace shows the shot ended, one more read shows the
    balls at rest, which must differ. A shot that ended before the first read is not compared."""
    case = copy.case
    case.step = f"reading the screen while shot {n} rolls"
    if copy.trace.shot(n) is not None:
        case.log("the shot ended before the screen was read: the rolling frames are not compared")
        return
    first = copy.screenshot("rolling")
    reads = [0]  # the pixels each read differs in from the first
    ended = False

    def read() -> Optional[int]:
        reads.append(differing_pixels(first, copy.screenshot("rolling-later")))
        return reads[-1] if reads[-1] >= 500 or ended else None

    def shot_ended() -> None:
        nonlocal ended
        copy.poll()
        ended = copy.trace.shot(n) is not None

    changed = waiting.wait(f"the end of shot {n}", read, case.progress(copy), 0.3, shot_ended)
    case.log(f"the frame changed in {changed} pixels while the balls rolled ({len(reads)} reads of the screen)")
    if changed < 500:
        strike = copy.trace.strike(n)
        if strike is not None:
            case.log("the strike and the trace since:")
            at = copy.trace.raw.index(strike.text)
            case.log("\n".join(copy.trace.raw[at:][-12:]))
        raise CaseFailure("the balls do not roll on the screen")


def ann_turn(copy: GameCopy, n: int, first: bool) -> None:
    """Ann's turn: the first time the cue is drawn back (a screenshot while aiming), then further for
    a strong shot (screenshots while the balls roll); later a touch of the cue."""
    if first:
        draw_cue(copy, 0.2)  # drawn back within the view, also in the steeper views
        copy.wait_frames(2)
        expect_aiming_frame(copy.case, copy.screenshot("aiming"), "aiming")
        draw_cue(copy, 0.45, 0.35)
        strike_here(copy, n)
        rolling_frames(copy, n)
    else:
        draw_cue(copy, 0.04)
        strike_here(copy, n)


# The cue's offset (the trace's cue=, the strike's strength) below which a strike may leave every
# ball within a millimetre. A computer player's strength error (up to a twentieth of the full
# strength, less at higher levels) can bring a shot chosen near its weakest down to it; the rules
# then call a foul.
BARELY_STRUCK = 0.01


def barely_struck(copy: GameCopy, n: int, strike: TraceLine, shot: ShotEnd) -> bool:
    """Whether the computer's shot n was struck below BARELY_STRUCK and judged a foul."""
    before = copy.trace.summaries_between(copy.trace.shot(n - 1), strike)
    return bool(before) and float(before[-1]["cue"]) < BARELY_STRUCK and any(
        comment.startswith("foul") for comment in shot.comment)


def check_shot(copy: GameCopy, n: int, computer: str) -> None:
    """Shot n as the trace shows it: struck at this machine, after the cue's animation when the
    computer struck it; balls moved; the cue ball on the table after it; the state after it names
    the player in turn (2: Ann aims, 6 or 7: the computer)."""
    strike, shot = copy.wait_strike(n), copy.wait_shot(n)
    striker = copy.wait_for(f"the line after the strike of shot {n}", lambda: copy.trace.summary_after(strike))
    after = copy.wait_for(f"the line after shot {n}", lambda: copy.trace.summary_after(shot))
    before = {b.id: b for b in strike.balls}
    moved = sum(1 for b in shot.balls if b.id in before and b.distance2(before[b.id]) > 1e-6)
    pocketed = [str(b.id) for b in shot.balls if b.id > 0 and b.id in before and before[b.id].in_play and not b.in_play]
    copy.case.log(f"shot {n} by {striker['turn']}: {moved} balls moved, pocketed {','.join(pocketed) or '-'}, "
                  f"commentary {','.join(shot.comment) or '-'}, offers {','.join(shot.offers) or '-'}, in hand "
                  f"{shot.inhand}; next: {after['turn']} (state {shot.state})")
    copy.case.check(strike.by.value == "here", f"shot {n} was not struck at this machine")
    if striker["turn"] == computer:
        previous = copy.trace.shot(n - 1)
        animated = any(line["state"] == "7" for line in copy.trace.summaries_between(previous, strike))
        copy.case.check(animated, f"the computer struck shot {n} without its cue's animation")
    if moved == 0 and striker["turn"] == computer and barely_struck(copy, n, strike, shot):
        copy.case.log(f"shot {n}: the computer struck too weakly to move a ball, a foul")
    else:
        copy.case.check(moved >= 1, f"shot {n} moved no ball")
    cue_ball = next((b for b in shot.balls if b.id == 0), None)
    copy.case.check(cue_ball is not None and cue_ball.in_play, f"the cue ball is not on the table after shot {n}")
    if shot.state == 2:
        copy.case.check(after["turn"] == "Ann", f"state 2 (a person aims) with {after['turn']} in turn")
    elif shot.state in (6, 7):
        copy.case.check(after["turn"] == computer, f"state {shot.state} (the computer's turn) with {after['turn']} in turn")
    else:
        raise CaseFailure(f"the state after shot {n} is {shot.state}")


def play_shots(copy: GameCopy, computer: str, watcher: CueWatcher) -> None:
    """Plays shots until Ann and the computer have each made one (at most eight), then checks them.
    Who plays next the state after each shot says (2: Ann aims here; 6 or 7: the computer)."""
    case = copy.case
    started = copy.trace.first_summary({"match": "9ball"})
    assert started is not None
    state, n, ann, computers = started.state, 0, 0, 0
    while ann == 0 or computers == 0:
        case.check(n < 8, "eight shots and not one by each player")
        n += 1
        if state == 2:
            ann_turn(copy, n, first=ann == 0)
            ann += 1
        elif state in (6, 7):
            copy.wait_strike(n)
            computers += 1
        else:
            raise CaseFailure(f"the state before shot {n} is {state}")
        state = copy.wait_shot(n).state
        case.stamp(f"shot {n} ended")
    case.log(f"{n} shots: {ann} by Ann, {computers} by {computer}")
    watcher.__exit__()
    if watcher.seen is not None:
        shots, frame = watcher.seen
        copy.keep_grab("computer-cue", case.work / f"computer-cue-{shots}.xwd")
        case.log(f"the computer's cue animation: screenshot at frame {frame}")
    else:
        case.log("(the computer's cue animation ended before the screen was read)")
    for k in range(1, n + 1):
        check_shot(copy, k, computer)


def lay_out_and_start(case: Case) -> tuple[GameCopy, bytes]:
    """The copy laid out with the match's settings and started, held, with its trace; its frames run.
    The copy, and its settings as written before."""
    copy = GameCopy(case, "match")
    copy.layout()
    match_settings(copy.storage / "global.txt")
    settings_before = (copy.storage / "global.txt").read_bytes()
    copy.start(frames=5, hold=True, trace=True)
    copy.wait_for_frames()
    case.stamp("frames run")
    return copy, settings_before


def see_start_menu(copy: GameCopy) -> None:
    """The start menu, on a world with no match, as the trace and the screen show it."""
    copy.wait_trace(**START_MENU)
    copy.wait_frames(3)
    expect_start_menu(copy.case, copy.screenshot("start"))


def choose_nine_ball(copy: GameCopy) -> None:
    """Game settings: nine-ball (the first game type, chosen at start-up), then the carom game,
    whose table differs (the room reloads: reload_on_another_table), and nine-ball again."""
    copy.click("startmenu_background", "newgame")
    copy.wait_trace(pages=".*common_game_settings.*")
    copy.click("common_game_settings", "9ball")
    copy.wait_trace(game="9ball", reload="-1")
    reload_on_another_table(copy)
    copy.click("common_game_settings", "9ball")
    copy.wait_trace(game="9ball", reload="-1", wait="0")
    copy.screenshot("settings")


def reload_on_another_table(copy: GameCopy) -> None:
    """The carom game chosen: "wait" shows, and the room reloads four frames later."""
    case = copy.case
    mark = len(copy.trace.summaries())
    copy.click("common_game_settings", "billiard")
    copy.wait_trace(game="billiard", reload="-1", wait="0")
    after = copy.trace.summaries()[mark:]
    shown = next((line for line in after if line["wait"] == "1"), None)
    if shown is None:
        raise CaseFailure("no frame showed the wait indicator")
    scheduled = int(shown["reload"])
    reloaded = next(line for line in after[after.index(shown):] if line["reload"] == "-1")
    case.log(f"wait shown at frame {shown.frame} for the reload at frame {scheduled}; reloaded at frame {reloaded.frame}")
    case.check(scheduled == shown.frame + 4, "the reload was not scheduled four frames on")
    case.check(reloaded.frame == scheduled, "the room did not reload at the scheduled frame")
    case.check(reloaded["wait"] == "0", "the wait indicator stayed after the reload")


def put_players_together(copy: GameCopy) -> str:
    """The player page: a new profile typed with two trailing blanks, added with a computer player;
    the computer player's name."""
    copy.click("common_game_settings", "next")
    copy.wait_trace(pages=".*common_game_players.*", players="-")
    new_profile(copy, "common_game_players", "Ann", typed="Ann  ")  # saved without its blanks
    copy.click("common_game_players", "table1_line_0")
    copy.click("common_game_players", "add")
    copy.wait_trace(players="Ann")
    copy.click("common_game_players", "table0_line_0")
    copy.click("common_game_players", "add")
    computer = copy.wait_trace(players="Ann,.+").players[1]
    copy.case.log(f"match players: Ann and {computer}")
    copy.screenshot("players")
    return computer


def start_match(copy: GameCopy, computer: str) -> None:
    """"play" starts the match, the two players in either order, and its first frame shows the table,
    the cue and the rack."""
    case = copy.case
    copy.click("common_game_players", "play")
    # Any state of a turn: a computer that breaks first may think, strike and play on before a
    # loaded machine reads the trace again, so Ann's first aim can come several shots later.
    line = copy.wait_trace(state="2|4|6|7", match="9ball", pages=".*page_stats_9ball.*",
                           players=f"Ann,{computer}|{computer},Ann")
    case.log(f"the match runs: {line.text}")
    copy.wait_frames(3)
    # The computer may think, draw its cue back and strike while the screen is read: the picture is
    # judged by the world of its frame, as the trace gives it. The first view shows before the
    # first shot, while a player at this computer aims (2) or the computer thinks (6); once the
    # computer draws its cue back (7) or has struck, the view follows its shot.
    frame, world = copy.wait_for("a picture of the match with the world it shows",
                                 lambda: copy.pinned(lambda: copy.screenshot("match")))
    c = table_counts(frame)
    case.log(f"match frame (the world of trace frame {world.frame}: state {world.state}, cue {world['cue']}, "
             f"shots {world['shots']}): cloth {c[Colour.CLOTH]}, cue {c[Colour.CUE_WOOD]}, "
             f"cue ball {c[Colour.CUE_BALL]}, coloured balls {c[Colour.BALL_COLOUR]} pixels")
    # The match camera looks along the table: the cloth fills much of the window, and the cue and
    # the coloured balls of the rack show (the cue ball too, its lit half small in the first view,
    # when a player at this computer aims first). Seen from the computer's break the rack lies
    # far down the table: its coloured balls measure 75 to 85 pixels there.
    if world["shots"] == "0" and world.state in (2, 6):
        case.check(c[Colour.CLOTH] >= frame.width * frame.height // 4, "the match does not show the table")
        case.check(c[Colour.CUE_WOOD] >= 200, "the match does not show the cue")
        case.check(world.state != 2 or c[Colour.CUE_BALL] >= 15, "the match does not show the cue ball")
        case.check(c[Colour.BALL_COLOUR] >= 40, "the match does not show the rack's coloured balls")
    else:
        case.log("the computer drew its cue back or struck before a frame of the first view was read: "
                 "the first view is not checked")


def leave_match(copy: GameCopy) -> None:
    """The in-game menu's "quit" asks first; "yes" goes back to the start menu. Escape is pressed
    while Ann aims, on a table at rest: the computer's turn moves the game on by itself, and an
    Escape the game did not take would not show as such in the trace."""
    case = copy.case
    case.step = "Ann aims again"
    copy.wait_trace(state="2")
    x, y = case.controls.box("startmenu_background", "newgame").on_screen(copy.window)
    copy.display.move(x, y)
    copy.press_escape()
    copy.screenshot("ingame")
    copy.click("ingamemenu_background", "quit")
    copy.wait_trace(modal="popup_query_quit", paused="1")
    copy.click("popup_query_quit", "yes")
    copy.wait_trace(state="1", paused="0", modal="-", resume="1", pages=".*page_startmenu_empty.*")
    copy.wait_frames(3)
    expect_start_menu(case, copy.screenshot("back"))


def quit_game(copy: GameCopy, settings_before: bytes) -> None:
    """"quit" on the start menu writes the settings and ends the program with 0."""
    copy.click("startmenu_background", "quit")
    copy.expect_clean_exit()
    copy.case.check((copy.storage / "global.txt").read_bytes() != settings_before, "global.txt was not written")
    has_line(copy.storage / "global.txt", "    FullScreenMode 640 480 32")
    copy.case.log("quit wrote the settings; exit 0, empty log")


def case_match(case: Case) -> None:
    copy, settings_before = lay_out_and_start(case)
    see_start_menu(copy)
    choose_nine_ball(copy)
    computer = put_players_together(copy)
    # The computer may break: its cue is watched from the start of the match.
    with CueWatcher(copy) as watcher:
        start_match(copy, computer)
        play_shots(copy, computer, watcher)
    leave_match(copy)
    quit_game(copy, settings_before)
