"""The case "hosts": the network case's game, driven the same way through both copies' menus, between
two network hosts instead of over 127.0.0.1. Each copy runs on a machine of its own (machines.py);
the namespaces are joined by a virtual Ethernet pair, 10.213.0.1/24 for the host and 10.213.0.2/24
for the joiner, with their broadcast address, so the joiner finds the host's session only by the
search across the pair.

The rack is played to its end: every shot a soft strike aimed away from the balls (in the top
view, the cue turned half a turn with the mouse, and barely drawn), which hits no ball: a foul, and
the turn passes. The player who broke fouls three times in a row (his partner twice between) and
loses the rack. The copies' shot lines are compared shot by shot, and the outcome the scenario
leads to is expected of them: the fouls' commentary, the turn passing, the fouls counted, then
"lost", the loser's wins down by one, both fouls columns cleared, all balls racked anew with the
cue ball in hand behind the line, and the partner to break.

It measures, from both traces (each line stamped with the time it appeared): the search time (the
join page shown to the host's session listed) and each shot's delay between the copies (the strike
traced by the striking copy to the same strike traced by the other)."""
from __future__ import annotations

import re
import subprocess
import threading
import time
from pathlib import Path
from typing import Callable, Optional

from harness.case import Case
from harness.cue import turn_aim_back
from harness.gametrace import Strike, Striker, Summary, TraceFile, TraceLine
from harness.netns import veth_pair
from harness.progress import CaseFailure

from machines import own_machines
from network_game import NetworkGame, play

NETWORK = "10.213.0"
# A cue offset that strikes the cue ball too softly to reach another ball, from wherever it lies on
# the table: a strike that hits no ball, a foul.
SOFT_OFFSET = 0.03
# The fouls in a row that lose the rack.
LOSING_FOULS = 3


class StampedTrace:
    """A trace read every 10 ms in a thread of its own, each line with the time it was seen."""

    def __init__(self, path: Path) -> None:
        self.trace = TraceFile(path)
        self.lines: list[tuple[float, TraceLine]] = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self) -> StampedTrace:
        self._thread.start()
        return self

    def __exit__(self, *exc: object) -> None:
        self._stop.set()
        self._thread.join()

    def _run(self) -> None:
        while not self._stop.is_set():
            now = time.time()
            self.lines += [(now, line) for line in self.trace.poll()]
            self._stop.wait(0.01)

    def first(self, test: Callable[[TraceLine], bool]) -> Optional[tuple[float, TraceLine]]:
        return next(((t, line) for t, line in self.lines if test(line)), None)


def rack_to_end(game: NetworkGame) -> None:
    case = game.case
    first = game.side_in_turn()
    second = game.other(first)
    loser = first.last()["turn"]
    winner = next(p for p in second.last().players if p != loser)
    case.stamp(f"the {first.name}'s player {loser} breaks; every shot a foul until he has fouled {LOSING_FOULS} times")
    game.aim = turn_aim_back
    shots = 2 * LOSING_FOULS - 1
    agreed = None
    for n in range(1, shots + 1):
        expected, striker, partner = (first, loser, winner) if n % 2 else (second, winner, loser)
        side = game.side_in_turn()
        case.check(side is expected, f"the {side.name} aims at shot {n}, not the {expected.name} (every shot so far "
                                     "was a foul)")
        game.strike(expected, n, SOFT_OFFSET)
        agreed = game.compare_shot(n)
        if n < shots:
            comment = ",".join(agreed.shot.comment)
            case.check(re.match(r"foul,foul_", comment) is not None,
                       f"shot {n} hit no ball, and its commentary is {comment or '-'}, not a foul")
            case.check(agreed.turn == partner, f"after the foul of shot {n} {agreed.turn} is in turn")
            fouls = _score(agreed.score, striker)
            case.check(fouls is not None and fouls[1] == str((n + 1) // 2),
                       f"after shot {n} the score table shows {agreed.score}: {striker}'s fouls are not {(n + 1) // 2}")
    game.aim = lambda copy: None
    assert agreed is not None
    # The rack's end, on both copies (compare_shot compared them).
    comment = ",".join(agreed.shot.comment)
    case.check(re.match(r"lost,foul_", comment) is not None,
               f'{loser}\'s third foul in a row ended with the commentary {comment or "-"}, not "lost"')
    case.check(_score(agreed.score, loser) == ["-1", "0"] and _score(agreed.score, winner) == ["0", "0"],
               f"after the lost rack the score table shows {agreed.score}")
    balls = agreed.shot.balls
    case.check(len(balls) == 10 and all(b.in_play for b in balls),
               "the new rack does not hold all ten balls on the table: " +
               " ".join(f"{b.id}:{int(b.in_play)}" for b in balls))
    case.check(agreed.shot.inhand == 2, "the new rack's cue ball is not in hand behind the line")
    case.check(agreed.turn == winner, f"{agreed.turn} breaks the new rack, not {winner}")
    case.stamp(f"{loser} lost the rack on both copies (score {agreed.score}); {winner} breaks the new rack")
    # What both players see then: the commentary of the lost rack over the new rack, and the next
    # turn: the winner aims, the loser waits, both on the nine-ball statistics.
    for copy in (game.host, game.join):
        copy.wait_trace(match="9ball", pages=".*page_stats_9ball.*", state="2" if copy is second else "8")
        copy.screenshot(f"network-{copy.name}-rack-lost")


def _score(score: str, player: str) -> Optional[list[str]]:
    return Summary(0, {"score": score}, "").score(player)


def figures(case: Case, host: StampedTrace, join: StampedTrace) -> None:
    """The search time and the shots' delays, from the stamped traces."""
    def summary(test: Callable[[Summary], bool]) -> Callable[[TraceLine], bool]:
        return lambda line: isinstance(line, Summary) and test(line)

    opened = join.first(summary(lambda s: s["net"] == "join"))
    listed = join.first(summary(lambda s: re.search(r"_\d{4}_-_Nine-ball", s["listed"]) is not None))
    if opened is None or listed is None:
        raise CaseFailure("the stamped trace lacks the join page or the listed session")
    assert isinstance(opened[1], Summary) and isinstance(listed[1], Summary)
    case.log("figure: search time across the namespaces (the join page prepared to the host's session listed): "
             f"{round((listed[0] - opened[0]) * 1000)} ms, {listed[1].frame - opened[1].frame} frames")
    strikes = sorted({line.n for _, line in host.lines if isinstance(line, Strike)})
    for k in strikes:
        for by, here, there in (("host", host, join), ("join", join, host)):
            other = "join" if by == "host" else "host"

            def strike_of(striker: Striker) -> Callable[[TraceLine], bool]:
                return lambda line: isinstance(line, Strike) and line.n == k and line.by is striker

            struck = here.first(strike_of(Striker.HERE))
            if struck is None:
                continue
            applied = there.first(strike_of(Striker.THERE))
            if applied is None:
                raise CaseFailure(f"the {other}'s trace lacks the strike of shot {k}")
            case.log(f"figure: shot {k} struck by the {by}, applied by the {other} "
                     f"{round((applied[0] - struck[0]) * 1000)} ms later")


def case_hosts(case: Case) -> None:
    machines = own_machines(case, ("host", "join"))
    host_ns, join_ns = machines["host"].namespace, machines["join"].namespace
    case.stack.enter_context(veth_pair(host_ns, join_ns, "pool0", (f"{NETWORK}.1", f"{NETWORK}.2"), 24))
    case.stamp(f"namespaces {host_ns} ({NETWORK}.1) and {join_ns} ({NETWORK}.2)")
    host, join = machines["host"].copy(case), machines["join"].copy(case)
    for copy in (host, join):
        copy.storage.mkdir(parents=True)
    stamped = {copy.name: case.stack.enter_context(StampedTrace(copy.storage / "trace.txt")) for copy in (host, join)}
    route = subprocess.run(["ip", "-n", join_ns, "route", "get", f"{NETWORK}.1"], capture_output=True)
    case.check(route.returncode == 0, "the joiner's namespace has no route to the host")
    play(case, NetworkGame(case, host, join, own_screens=True), rack_to_end)
    figures(case, stamped["host"], stamped["join"])
