"""The one way the harness waits: it looks for what it waits for; until that shows, it does what the
wait does between looks (gives an input again, reads the trace), asks the wait's rule whether to
give up, and looks again a moment later.

The rules that give up are progress.Progress (no progress for the stall limit, or the case's time
over) and progress.Deadline (a bound, for what the game's progress does not show: a window under
the pointer, an X server's start, a Wine desktop process); each raises progress.Stall with what was
waited for.
"""
from __future__ import annotations

import time
from typing import Callable, Optional, Protocol, TypeVar

T = TypeVar("T")

# A look: what was waited for once it shows (any value but None), else None.
Look = Callable[[], Optional[T]]


class GiveUp(Protocol):
    def check(self, what: str) -> None:
        """Raises progress.Stall once the wait must end."""


def nothing() -> None:
    pass


def until(done: Callable[[], bool]) -> Look[bool]:
    """The look of a condition: True once it holds."""
    return lambda: True if done() else None


def wait(what: str, look: Look[T], give_up: GiveUp, every: float, between: Callable[[], None] = nothing,
         sleep: Callable[[float], None] = time.sleep) -> T:
    """What `look` finds, once it finds it; `between` runs after each look that found nothing, then
    `give_up` may end the wait, then it sleeps `every` seconds."""
    while True:
        found = look()
        if found is not None:
            return found
        between()
        give_up.check(what)
        sleep(every)
