"""A network game between two copies, driven through both copies' menus with their displays' mouse
and keyboard: the host hosts a session and adds "Ann", the joiner makes "Bert", finds the host's
session and joins, the host starts the match, the player in turn strikes in his window, and both
leave. After every shot both copies' shot lines are compared: the same balls in the same places,
the same judgement, the same player in turn and score table.

The copies share the test's display (the case "network": the copy in front holds the pointer, and
its in-game menu lets it go) or each has a screen of its own (own_screens: the cases between
network namespaces)."""
from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Callable, Optional

from harness.case import Case
from harness.cue import draw_cue, strike_here
from harness.gamecopy import GameCopy
from harness.gametrace import ShotEnd, Strike, Summary
from harness.progress import CaseFailure
from harness.screen import Rect

from menus import START_MENU, match_settings, new_profile

IN_MATCH = dict(match="9ball", players="Ann,Bert|Bert,Ann", pages=".*page_stats_9ball.*")
# The most shots played until each side has struck once: a player keeps the turn while he pockets
# balls, and a run of five or six happens (nine balls end the rack).
MOST_SHOTS = 8


@dataclass(frozen=True)
class AgreedShot:
    """A shot both copies traced alike: the host's shot line, the player in turn and the score table
    after it."""

    shot: ShotEnd
    turn: str
    score: str


class NetworkGame:
    def __init__(self, case: Case, host: GameCopy, join: GameCopy, own_screens: bool) -> None:
        self.case = case
        self.host = host
        self.join = join
        self.own_screens = own_screens
        # What a strike does before the cue is drawn (hosts: the aim turned away).
        self.aim: Callable[[GameCopy], None] = lambda copy: None
        self.session = ""

    def side(self, name: str) -> GameCopy:
        return self.host if name == "host" else self.join

    def other(self, copy: GameCopy) -> GameCopy:
        return self.join if copy is self.host else self.host

    # ---- the copies ----

    def start_copy(self, copy: GameCopy) -> None:
        """Lays a copy out and starts it with the match's settings (the default keys) in a window of
        600 x 450, so that both fit side by side on one screen."""
        copy.layout()
        match_settings(copy.storage / "global.txt", 600, 450)
        copy.start(frames=5, hold=True, trace=True)
        copy.wait_for_frames()

    def place_joiner(self) -> None:
        """Moves the joiner's window right of the host's (or below it when the screen is too narrow).
        Each copy's X window is found by its process, and the move is seen done (the host's window
        where it was) before any click."""
        display = self.join.display
        windows: dict[str, list[str]] = {}

        def shown() -> bool:
            for copy in (self.host, self.join):
                windows[copy.name] = copy.display.game_windows(copy.pids())
            return all(windows.values())

        self.case.step = "looking for the copies' windows"
        self.case.wait("each copy's window on the screen", shown)
        for name, found in windows.items():
            self.case.check(len(found) == 1, f"the {name} shows {len(found)} windows")
        window, host_window = windows["join"][0], windows["host"][0]
        j, h = self.join.window, self.host.window
        screen_w, screen_h = display.size()
        # The client area's new place: clear of the host's, frame included (as far again as its offset).
        if h.right + 2 * h.left + j.width <= screen_w:
            x, y = h.right + 2 * h.left, j.top
        else:
            x, y = j.left, h.bottom + 2 * h.top
        self.case.check(x + j.width <= screen_w and y + j.height <= screen_h, "the two windows do not fit on the screen")
        host_origin = self.host.display.window_origin(host_window)
        origin = display.window_origin(window)
        target = (x - j.left + origin[0], y - j.top + origin[1])
        display.move_window(window, *target)
        self.case.step = "moving the joiner's window"
        self.case.wait("the joiner's window at its new place", lambda: display.window_origin(window) == target)
        self.join.window = Rect(x, y, j.width, j.height)
        self.case.log(f"windows: host {h}, joiner {self.join.window}")
        self.case.check(not self.join.window.overlaps(h), "the windows overlap")
        self.case.check(self.host.display.window_origin(host_window) == host_origin, "the host's window moved")

    # ---- the menus ----

    def host_session(self) -> str:
        """The host, at its start menu, hosts a session and goes on to the game settings (nine-ball,
        chosen unless it is) and the player page; the session's name."""
        host = self.host
        host.click("startmenu_background", "multiplayer")
        host.wait_trace(pages=".*page_multiplayer_set.*")
        host.click("page_multiplayer_set", "host")
        session = host.wait_trace(net="host", pages=".*page_multiplayer_host.*")["session"]
        self.case.log(f'the host publishes "{session.replace("_", " ")}"')
        self.case.check(re.search(r"_\d{4}_-_Nine-ball$", session) is not None, f'the session\'s name is "{session}"')
        host.click("page_multiplayer_host", "next")
        if host.wait_trace(net="host", pages=".*common_game_settings.*")["game"] != "9ball":
            host.click("common_game_settings", "9ball")
            host.wait_trace(game="9ball", reload="-1")
        host.click("common_game_settings", "next")
        host.wait_trace(net="host", pages=".*common_game_players.*")
        self.session = session
        return session

    def host_players(self, new: bool) -> None:
        """The host's player page: "Ann" added to the match (her profile made first when `new`)."""
        host = self.host
        if new:
            new_profile(host, "common_game_players", "Ann")
        players = host.last()["players"]
        if players != "Ann":
            self.case.check(players == "-", f"the host's match holds {players}")
            host.click("common_game_players", "table1_line_0")
            host.click("common_game_players", "add")
            host.wait_trace(players="Ann")

    def join_session(self, session: str) -> None:
        """The joiner, at its start menu, makes "Bert" on the join page, finds the host's session,
        selects it and joins: its waiting pop-up shows."""
        join = self.join
        join.click("startmenu_background", "multiplayer")
        join.wait_trace(pages=".*page_multiplayer_set.*")
        join.click("page_multiplayer_set", "join")
        join.wait_trace(net="join", pages=".*page_multiplayer_join.*")
        new_profile(join, "page_multiplayer_join", "Bert")
        join.click("page_multiplayer_join", "table1_line_0")
        join.click("page_multiplayer_join", "add")
        join.wait_trace(players="Bert")
        listed = join.wait_trace(listed=rf"(.*[|])?{re.escape(session)}([|].*)?").listed
        self.case.log(f"the join page lists: {' | '.join(listed).replace('_', ' ')}")
        # Other sessions on this computer (other tests') may be listed too: the host's row is chosen.
        row = listed.index(session)
        self.case.check(row < 5, "the host's session is not among the rows shown")
        join.screenshot("network-join-sessions")
        join.click("page_multiplayer_join", "table0_line_0", row=row, row_offset=18)
        join.click("page_multiplayer_join", "play")
        join.wait_trace(modal="popup_net_wait")

    def start_match(self) -> None:
        """Bert is in the host's match; the host starts it, the match runs on both (the joiner's pop-up
        closed), the players in the same order."""
        self.host.wait_trace(players=IN_MATCH["players"])
        self.host.click("common_game_players", "play")
        host_line = self.host.wait_trace(state="2|8", **IN_MATCH)
        join_line = self.join.wait_trace(state="2|5|8", modal="-", **IN_MATCH)
        self.case.check(host_line["players"] == join_line["players"],
                        f"the host plays in the order {host_line['players']}, the joiner {join_line['players']}")
        self.case.stamp(f"the match runs on both, players in turn order: {join_line['players']}")

    # ---- whose turn, whose window ----

    def side_in_turn(self) -> GameCopy:
        """The copy whose player aims (state 2) while the other waits for his shot (state 8)."""
        self.case.step = "waiting for a side to aim"
        found: list[GameCopy] = []

        def aiming() -> bool:
            states = (self.host.last()["state"], self.join.last()["state"])
            if states == ("2", "8"):
                found.append(self.host)
            elif states == ("8", "2"):
                found.append(self.join)
            return bool(found)

        self.case.wait("a side aiming", aiming)
        return found[0]

    def free_pointer(self, copy: GameCopy) -> None:
        """On a shared display, lets the pointer go from the other copy's window: the copy in front
        during a match holds the pointer inside its window, and Escape there opens its in-game menu,
        which lets it go. With screens of their own each copy's pointer is its own."""
        if self.own_screens:
            return
        other = self.other(copy)
        line = other.last()
        if line["active"] == "1" and line["paused"] == "0" and line["state"] != "1":
            other.press_escape()

    def bring_to_front(self, copy: GameCopy) -> None:
        """A click in the copy's window ("resumegame" when its in-game menu is open)."""
        if copy.last()["active"] == "1":
            return
        self.free_pointer(copy)
        if copy.last()["paused"] == "1":
            copy.click("ingamemenu_background", "resumegame")
        else:
            w = copy.window
            copy.click_in_window(f"click into the {copy.name}'s window", w.left + w.width // 2, w.top + w.height * 3 // 4)
        copy.wait_trace(active="1", paused="0")

    def open_ingame_menu(self, copy: GameCopy) -> None:
        """Opens a copy's in-game menu (Escape in its window in front) unless it is open."""
        self.free_pointer(copy)
        if copy.last()["paused"] == "1":
            return
        self.bring_to_front(copy)
        copy.press_escape()

    # ---- shots ----

    def strike(self, copy: GameCopy, n: int, offset: float = 0.3) -> Strike:
        """The shot of the copy whose player aims: the case's aim, the cue drawn back with S held and
        the mouse to the offset given, a click; the strike must be this copy's own."""
        self.bring_to_front(copy)
        line = copy.wait_trace(state="2")
        self.case.stamp(f"{copy.name} strikes ({line['turn']} in turn)")
        copy.screenshot(f"network-{copy.name}-aim-{n}")
        self.aim(copy)
        draw_cue(copy, offset)
        strike = strike_here(copy, n)
        self.case.check(strike.by.value == "here",
                        f"the strike of shot {n} at the {copy.name}'s window started no shot of its own")
        copy.wait_frames(2)
        copy.screenshot(f"network-{copy.name}-rolling-{n}")
        return strike

    def compare_shot(self, n: int, join_n: Optional[int] = None) -> AgreedShot:
        """Waits until both copies traced a shot (each copy numbers the shots it traced since it
        started: the host's number, and the joiner's where it differs); both show the same balls at
        rest and the same judgement, and the same player in turn and score table after it."""
        seen: list[tuple[ShotEnd, Summary]] = []
        for copy, k in ((self.host, n), (self.join, join_n or n)):
            shot = copy.wait_shot(k)
            self.case.step = f"waiting for the line after shot {k}"
            after = copy.wait_for(f"the line after shot {k}", lambda: copy.trace.summary_after(shot))
            seen.append((shot, after))
        (host_shot, host_after), (join_shot, join_after) = seen
        host_view = (host_shot.outcome(), host_after["turn"], host_after["score"])
        join_view = (join_shot.outcome(), join_after["turn"], join_after["score"])
        self.case.log(f"shot {n}" + (f" (the joiner: shot {join_n})" if join_n and join_n != n else "") +
                      f": {' '.join(host_shot.outcome().split()[:3])} ..., {host_view[1]} in turn, score {host_view[2]}")
        if host_view != join_view:
            self.case.log(f"host:   {host_view[1]} {host_view[2]} {host_view[0]}")
            self.case.log(f"joiner: {join_view[1]} {join_view[2]} {join_view[0]}")
            raise CaseFailure(f"the two copies ended shot {n} with other balls, another player in turn or another score")
        return AgreedShot(host_shot, host_view[1], host_view[2])

    def each_strikes(self) -> None:
        """The player in turn strikes in his window, until each side has struck once."""
        struck: set[str] = set()
        n = 0
        while len(struck) < 2:
            self.case.check(n < MOST_SHOTS, f"{n} shots, and a side has not struck yet")
            copy = self.side_in_turn()
            n += 1
            self.strike(copy, n)
            self.compare_shot(n)
            struck.add(copy.name)

    # ---- the end ----

    def quit_from_start_menu(self, copy: GameCopy) -> None:
        copy.click("startmenu_background", "quit")
        copy.expect_clean_exit()


def play(case: Case, game: NetworkGame, shots: Callable[[NetworkGame], None]) -> None:
    """The network game from both copies' start to their end: the two copies started (the joiner's
    window beside the host's), the session made and joined, the match started, the shots played
    (`shots`), and both copies leave: the joiner first through its in-game menu and the start menu;
    the host, left alone, shows its in-game menu without "resumegame", and quits the same way."""
    host, join = game.host, game.join
    game.start_copy(host)
    game.start_copy(join)
    game.place_joiner()
    host.wait_trace(**START_MENU)
    join.wait_trace(**START_MENU)

    # The host hosts, goes on to the game settings (nine-ball) and the player page, adds "Ann".
    session = game.host_session()
    game.host_players(new=True)
    host.screenshot("network-host-players")
    # The joiner makes "Bert" on the join page, finds the host's session and joins it.
    game.join_session(session)
    join.screenshot("network-join-wait")
    # Bert appears in the host's match; the host starts it, the joiner's pop-up closes.
    host.wait_trace(players=IN_MATCH["players"])
    host.screenshot("network-host-joined")
    game.start_match()
    for copy in (host, join):
        copy.wait_frames(3)
        copy.screenshot(f"network-{copy.name}-match")

    shots(game)

    game.open_ingame_menu(join)
    join.click("ingamemenu_background", "quit")
    join.wait_trace(modal="popup_query_quit")
    join.click("popup_query_quit", "yes")
    join.wait_trace(state="1", modal="-", net="-", pages=".*page_startmenu_empty.*")
    game.quit_from_start_menu(join)
    host.wait_trace(state="5", resume="0", pages=".*page_ingame_menu.*")
    host.screenshot("network-host-left")
    game.open_ingame_menu(host)
    host.click("ingamemenu_background", "quit")
    host.wait_trace(state="1", modal="-", net="-", pages=".*page_startmenu_empty.*")
    game.quit_from_start_menu(host)
    case.log("both copies ended with 0, both error logs empty")


def case_network(case: Case) -> None:
    """Two copies of the game, each laid out in a folder of its own as it ships, play a network game
    over 127.0.0.1 on the test's display, both windows side by side; each side strikes once."""
    game = NetworkGame(case, GameCopy(case, "host"), GameCopy(case, "join"), own_screens=False)
    play(case, game, NetworkGame.each_strikes)
