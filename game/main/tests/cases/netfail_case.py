"""The case "netfail": a network game whose other copy disappears. The host runs on one machine, the
joiners on another (machines.py), each namespace with only its loopback: the joiner reaches the
host only through a relay of the test (harness/relay.py), which listens on 127.0.0.1:2302 in the
joiners' namespace, where the join page's search finds it, and passes everything on to the host's
127.0.0.1:2302, holding every piece back 0 to 300 ms, at random or in bursts, and doubling every
datagram of the search, for the whole case.

The host survives; a fresh joiner "Bert" (its own Storage) joins the host's player "Ann" six times,
and each time it goes at another moment:
  1. menus: the joiner waits in its pop-up; its process is killed: the host's player page drops
     Bert and says beside "Remove" that Bert has left, with no pop-up over the page;
  2. aiming: the match runs, the host's in-game menu is open; the joiner is killed: the host shows
     its in-game menu with "resumegame" greyed and the note saying who left; "quit" goes straight
     back to the start menu, and the host hosts again;
  3. during a shot: the joiner is killed while the balls roll;
  4. the shot-end exchange: the joiner is killed as the striking copy ends the shot;
  5. menus again: the network is cut while the joiner waits: its pop-up gives way to
     "popup_net_lost" saying that the host has left, over the start menu, and the host's player
     page says that Bert has left;
  6. the network is cut after each side has struck once, both copies agreeing on every shot while
     the relay delays: both show the note, both go back to the start menu, and both end with 0,
     their settings written and their error logs empty."""
from __future__ import annotations

import re
import subprocess
import sys
from contextlib import contextmanager
from pathlib import Path
from typing import Iterator, Optional

from harness.case import Case
from harness.gamecopy import GameCopy
from harness.netns import runner

from machines import own_machines
from menus import START_MENU
from network_game import MOST_SHOTS, NetworkGame

PORT = 2302
LOBBY = dict(players="Ann", pages=".*common_game_players.*")


class Relay:
    def __init__(self, case: Case) -> None:
        self.mode_file = case.work / "relay-mode"
        self.log_file = case.work / "relay.log"
        self.case = case

    def set(self, mode: str) -> None:
        if mode == "cut":
            self.case.stamp("the relay cuts the network")
        self.mode_file.write_text(mode + "\n")

    def figures(self) -> dict[str, str]:
        """The relay's last line of figures ("MODE connections=N name=value ...")."""
        try:
            lines = self.log_file.read_text().splitlines()
        except FileNotFoundError:
            return {}
        last = next((line for line in reversed(lines) if re.match(r"[a-z]* connections=", line)), "")
        return dict(word.split("=", 1) for word in last.split()[1:] if "=" in word)


@contextmanager
def relay(case: Case, host_ns: str, join_ns: str) -> Iterator[Relay]:
    r = Relay(case)
    r.set("delay")
    tests = Path(__file__).resolve().parents[1]
    process = subprocess.Popen([*runner(host_ns), sys.executable, "-m", "harness.relay", f"/run/netns/{join_ns}", str(PORT),
                                str(r.mode_file), str(r.log_file)], cwd=tests, stdin=subprocess.DEVNULL)
    try:
        yield r
    finally:
        process.kill()
        process.wait()


class Netfail:
    """The steps of the case: the host stays; the joiner goes at another moment in each."""

    def __init__(self, case: Case, game: NetworkGame, relay: Relay) -> None:
        self.case = case
        self.game = game
        self.relay = relay
        self.host = game.host
        self.join = game.join

    # ---- what the steps share ----

    def host_lobby(self, new: bool = False) -> None:
        """The host hosts a session and goes on to its player page with Ann in its match."""
        self.game.host_session()
        self.game.host_players(new)

    def join_fresh(self) -> None:
        """A fresh joiner starts (a fresh folder), finds the host's session through the relay and
        joins: its waiting pop-up shows, its connection is made (a network cut before that is a failed
        connection, which leaves the pop-up up until the player leaves it), Bert is in the host's
        match, and the session runs through the relay (the joiner cannot reach the host otherwise)."""
        subprocess.run(["rm", "-rf", str(self.join.folder)], check=True)
        self.game.start_copy(self.join)
        self.join.wait_trace(**START_MENU)
        self.game.join_session(self.game.session)
        self.join.wait_trace(joined="1", modal="popup_net_wait")
        self.host.wait_trace(players="Ann,Bert|Bert,Ann")
        self.case.step = "waiting for the joiner's connection through the relay"
        self.case.wait("the joiner's connection through the relay", lambda: self.relay.figures().get("connections") == "1")

    def host_left_alone(self, name: str) -> None:
        """The host, whose partner has gone during the match: the in-game menu with "resumegame"
        greyed and the note naming who left; its "quit" leads straight back to the start menu."""
        since = self.case.seconds()
        self.host.wait_trace(state="5", resume="0", paused="1", pages=".*page_ingame_menu.*",
                             notice="Bert_has_left_the_game.")
        self.case.stamp(f"the host shows the note {self.case.seconds() - since} s after the joiner went")
        self.host.screenshot(f"netfail-host-{name}")
        self.host.click("ingamemenu_background", "quit")
        self.host.wait_trace(state="1", paused="0", modal="-", net="-", notice="-", pages=".*page_startmenu_empty.*")

    def strike(self) -> tuple[GameCopy, int, int]:
        """The player in turn strikes; the striking copy, and each copy's number of the shot (each copy
        counts the shots it traced since it started)."""
        n_host = int(self.host.last()["shots"]) + 1
        n_join = int(self.join.last()["shots"]) + 1
        copy = self.game.side_in_turn()
        self.game.strike(copy, n_host if copy is self.host else n_join)
        return copy, n_host, n_join

    def lost_partner(self, copy: GameCopy, who: str, **where: str) -> None:
        copy.wait_trace(modal="popup_net_lost", notice=f"{who}_has_left_the_game.", **where)

    def host_lobby_after_loss(self, screenshot: Optional[str] = None) -> None:
        """The host's player page says beside "Remove" that Bert has left, and no pop-up takes the
        page's input."""
        self.host.wait_trace(modal="-", notice="Bert_has_left_the_game.", **LOBBY)
        if screenshot:
            self.host.screenshot(screenshot)

    # ---- the steps ----

    def start_host(self) -> None:
        """The host starts, hosts and makes Ann."""
        self.game.start_copy(self.host)
        self.host.wait_trace(**START_MENU)
        self.host_lobby(new=True)

    def killed_in_the_menus(self) -> None:
        """1. The joiner is killed while it waits for the host's start."""
        self.join_fresh()
        self.join.kill()
        self.host_lobby_after_loss("netfail-host-lobby-left")

    def killed_while_aiming(self) -> None:
        """2. The joiner is killed while a player aims, the host's in-game menu open."""
        self.join_fresh()
        self.game.start_match()
        self.game.side_in_turn()
        self.game.open_ingame_menu(self.host)
        self.join.kill()
        self.host_left_alone("aiming")
        self.host_lobby()

    def killed_during_a_shot(self) -> None:
        """3. The joiner is killed while the balls roll on both, as soon as its trace shows the strike
        (a short shot may end before a wait sees the rolling state in the last line)."""
        self.join_fresh()
        self.game.start_match()
        _, _, n_join = self.strike()
        self.join.wait_strike(n_join)
        self.join.kill()
        if self.join.trace.shot(n_join) is not None:
            self.case.log("(the shot had ended on the joiner before it was killed)")
        self.host_left_alone("shot")
        self.host_lobby()

    def killed_at_the_shot_end(self) -> None:
        """4. The joiner is killed as the striking copy ends the shot."""
        self.join_fresh()
        self.game.start_match()
        striker, n_host, n_join = self.strike()
        striker.wait_shot(n_host if striker is self.host else n_join)
        self.join.kill()
        self.host_left_alone("shot-end")
        self.host_lobby()

    def cut_in_the_menus(self) -> None:
        """5. The network is cut while the joiner waits: each side says the other left (the joiner's
        pop-up closes and the start menu shows without a session)."""
        join = self.join
        self.join_fresh()
        self.relay.set("cut")
        self.lost_partner(join, "The_host", state="1", net="-", pages=".*page_startmenu_empty.*")
        join.screenshot("netfail-join-wait-cut")
        join.click("popup_net_lost", "ok")
        join.wait_trace(modal="-", notice="-", pages=".*page_startmenu_empty.*")
        self.host_lobby_after_loss()
        self.relay.set("delay")
        join.kill()

    def cut_after_shots(self) -> None:
        """6. Shots through the delaying relay until each side has struck, both agreeing; then the
        network is cut while a player aims: both show the note and go back to the start menu."""
        join = self.join
        self.join_fresh()
        self.game.start_match()
        struck: set[str] = set()
        n = 0
        while len(struck) < 2:
            self.case.check(n < MOST_SHOTS, f"{n} shots, and a side has not struck yet")
            n += 1
            striker, n_host, n_join = self.strike()
            self.game.compare_shot(n_host, n_join)
            struck.add(striker.name)
        self.game.side_in_turn()
        self.relay.set("cut")
        since = self.case.seconds()
        join.wait_trace(state="5", resume="0", paused="1", pages=".*page_ingame_menu.*", notice="Ann_has_left_the_game.")
        self.case.stamp(f"the joiner shows the note {self.case.seconds() - since} s after the cut")
        join.screenshot("netfail-join-cut")
        self.host_left_alone("cut")
        join.click("ingamemenu_background", "quit")
        join.wait_trace(state="1", paused="0", modal="-", net="-", notice="-", pages=".*page_startmenu_empty.*")

    def both_end(self) -> None:
        """Both copies end with 0, their settings written, their profiles kept, their error logs
        empty; the relay doubled datagrams and held pieces back."""
        case = self.case
        for copy in (self.join, self.host):
            self.game.quit_from_start_menu(copy)
            case.check("Windowed true" in (copy.storage / "global.txt").read_text(), f"the {copy.name}'s settings were not kept")
        for copy, name in ((self.host, "Ann"), (self.join, "Bert")):
            case.check(f'"{name}"' in (copy.storage / "players.txt").read_text(encoding="latin-1"),
                       f"the {copy.name} lost the profile {name}")
        figures = self.relay.figures()
        case.log(f"the relay: {' '.join(f'{k}={v}' for k, v in figures.items())}")
        case.check(int(figures.get("doubled", "0")) > 0 and int(figures.get("longest_ms", "0")) > 100,
                   "the relay doubled no datagram or held nothing back")
        case.log("both copies went on alone after every loss and ended with 0, both error logs empty")


def case_netfail(case: Case) -> None:
    machines = own_machines(case, ("host", "join"))
    host_ns, join_ns = machines["host"].namespace, machines["join"].namespace
    r = case.stack.enter_context(relay(case, host_ns, join_ns))
    game = NetworkGame(case, machines["host"].copy(case), machines["join"].copy(case), own_screens=True)
    f = Netfail(case, game, r)
    f.start_host()
    f.killed_in_the_menus()
    f.killed_while_aiming()
    f.killed_during_a_shot()
    f.killed_at_the_shot_end()
    f.cut_in_the_menus()
    f.cut_after_shots()
    f.both_end()
