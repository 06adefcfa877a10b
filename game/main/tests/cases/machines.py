"""Copies that run as on computers of their own: each side with a network namespace, a screen (a
virtual display of its own, as large as the test's, so that each copy has a keyboard and a mouse of
its own: no input reaches another copy, and no other program on the test's display, such as a test
program that gives the mouse back and so puts the pointer where it took it, moves its pointer), and
a Wine prefix (an overlay over the build's) whose Wine server, which makes the copy's sockets, runs
inside the namespace with the prefix's services. All of it is removed when the case ends, however
it ends; without root, the ip command or overlays the case is skipped."""
from __future__ import annotations

import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

from harness.case import Case
from harness.display import Display
from harness.gamecopy import GameCopy
from harness.netns import (namespace, namespace_name, overlay, process_alive, remove_dead_namespaces,
                           require_namespaces, runner, virtual_display)
from harness.wine import wine_server


@dataclass(frozen=True)
class Machine:
    side: str
    namespace: str
    display: Display
    prefix: Path

    def copy(self, case: Case) -> GameCopy:
        return GameCopy(case, self.side, display=self.display, runner=runner(self.namespace), prefix=self.prefix)


def own_machines(case: Case, sides: tuple[str, ...]) -> dict[str, Machine]:
    require_namespaces()
    remove_dead_namespaces(process_alive)
    build_prefix = Path(case.env["WINEPREFIX"])
    # The build's prefix, set up once before the overlays are made over it.
    if not (build_prefix / "system.reg").is_file():
        subprocess.run(["wine", "wineboot"], env=case.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    machines: dict[str, Machine] = {}
    for side in sides:
        ns = case.stack.enter_context(namespace(namespace_name(case.name, side, os.getpid())))
        display = case.stack.enter_context(
            virtual_display(case.display.size(), 200 + os.getpid() % 500, case.limits.stall))
        case.stamp(f"the {side}'s screen: the X display {display.name}")
        prefix = case.stack.enter_context(overlay(build_prefix, case.work / f"{side}-prefix"))
        case.step = f"starting the {side}'s Wine prefix"
        env = dict(case.env, WINEPREFIX=str(prefix), DISPLAY=display.name)
        case.stack.enter_context(wine_server(env, runner(ns), case.limits.stall))
        machines[side] = Machine(side, ns, display, prefix)
    return machines
