"""A person's shot at a copy's window: S held and the mouse pulled back to draw the cue, a click to
strike, the aim turned with the mouse. Each step follows the trace (held, cue, yaw, state) and is
given again while the trace shows the game did not take it."""
from __future__ import annotations

import math

from .gamecopy import GameCopy
from .gametrace import Strike
from .progress import CaseFailure

# The trace's held action of S (the cue's pull).
HELD_S = "4"
# A pixel of mouse movement down the screen draws the cue back 0.002 (0.001 scaled by the
# sensitivity 0.75 of the cases' settings); sideways it turns the aim 0.003 radians.
CUE_PER_PIXEL = 0.002
YAW_PER_PIXEL = 0.003


def hold_s(copy: GameCopy) -> None:
    """Holds S, pressed again (at most `input_repeats` times) while the trace does not show it held
    `input_frames` frames later."""
    limits = copy.case.limits
    for attempt in range(limits.input_repeats + 1):
        if attempt:
            copy.case.log(f"repeat: {copy.case.step}: S held (the trace shows held={copy.last()['held']})")
            copy.display.key_up("s")
        copy.display.key_down("s")
        if copy.last()["held"] == HELD_S:
            return
        copy.wait_change("held", copy.last()["held"], limits.input_frames)
        if copy.last()["held"] == HELD_S:
            return
    raise CaseFailure("S held does not reach the game")


def draw_cue(copy: GameCopy, target: float, least: float | None = None) -> None:
    """Holds S and moves the mouse until the cue's offset is within 0.02 of `target`; S stays held.
    After each move the trace is followed until the cue changed or ten frames passed (however slow
    the frames come): a move the cue did not follow is given again. The cue may stop short (the
    pull has its limits near a cushion): after eight moves it did not follow, an offset beyond
    `least` (default: the target) is taken."""
    least = target if least is None else least
    copy.case.step = f"draw the cue to {target}"
    # Moved there before S is held: a jump of the pointer with S held would pull the cue a long way.
    copy.pointer_over_window()
    hold_s(copy)
    unmoved = 0
    while True:
        if copy.last()["held"] != HELD_S:
            hold_s(copy)
        text = copy.last()["cue"]
        cue = float(text)
        if abs(cue - target) <= 0.02:
            break
        pixels = int(max(-25.0, min(25.0, (target - cue) / CUE_PER_PIXEL)))
        copy.display.move_by(0, pixels)
        if copy.wait_change("cue", text, 10):
            unmoved = 0
            continue
        unmoved += 1
        copy.case.log(f"repeat: {copy.case.step}: a mouse move of {pixels} pixels (the cue stays at {text}, "
                      f"held={copy.last()['held']})")
        if unmoved < 8:
            continue
        far_enough = cue >= least - 0.02 if target >= least else cue <= least + 0.02
        if not far_enough:
            raise CaseFailure(f"the cue did not come to the offset {target} (at {text})")
        copy.case.log(f"the cue stops at {text}, short of {target}")
        break
    copy.drawn_to = target
    copy.case.stamp(f"the cue drawn to {copy.last()['cue']} (frame {copy.frame()})")


def strike_here(copy: GameCopy, n: int) -> Strike:
    """Strikes with the cue drawn: a click, given again while the trace shows this player still
    aiming and no strike `input_frames` frames later (with the cue drawn again when S was lost or
    the cue left where it was drawn: a mouse move still under way may push it on to its rest
    against the ball, from where a click strikes nothing), then S is released. The strike line."""
    limits = copy.case.limits
    copy.case.step = f"click to strike shot {n}"
    for attempt in range(limits.input_repeats + 1):
        if attempt:
            if copy.trace.strike(n) is not None or copy.last()["state"] != "2":
                break
            copy.case.log(f"repeat: {copy.case.step}: the click (no strike after {limits.input_frames} frames; "
                          f"{copy.last().key()})")
            if copy.last()["held"] != HELD_S or abs(float(copy.last()["cue"]) - copy.drawn_to) > 0.02:
                draw_cue(copy, copy.drawn_to)
            copy.case.step = f"click to strike shot {n}"
        copy.display.click()
        copy.wait_change("state", "2", limits.input_frames)
        if copy.trace.strike(n) is not None:
            break
    copy.display.key_up("s")
    strike = copy.wait_strike(n)
    copy.case.stamp(f"shot {n} struck (frame {copy.frame()})")
    return strike


def turn_aim_back(copy: GameCopy) -> None:
    """Turns the aim half a turn, so that the cue points away from the ball the game aimed it at: in
    the top view (X, which the copy keeps from then on, so that the camera stays over the table
    while the cue turns), the mouse moved sideways with no button or key held, until the trace's
    yaw is half a turn from where it was. The game reads the mouse's own moves, also where its
    window holds the pointer at an edge. After each move the trace is followed until the yaw
    changed or ten frames passed: a move the aim did not follow is given again."""
    copy.case.step = "turn the aim half a turn"
    copy.pointer_over_window()
    if copy.last()["camera"] != "1":
        copy.key("x", "X for the top view")
        copy.wait_trace(camera="1")
        copy.case.step = "turn the aim half a turn"
    start = copy.last()["yaw"]
    unmoved = 0
    while True:
        text = copy.last()["yaw"]
        turned = (float(text) - float(start)) % (2 * math.pi)
        left = round(math.pi - turned, 3)
        if abs(left) < 0.06:
            break
        pixels = int(max(-400.0, min(400.0, left / YAW_PER_PIXEL)))
        copy.display.move_by(pixels, 0)
        if copy.wait_change("yaw", text, 10):
            unmoved = 0
            continue
        unmoved += 1
        copy.case.log(f"repeat: {copy.case.step}: a mouse move of {pixels} pixels (the aim stays at {text})")
        if unmoved >= 8:
            raise CaseFailure(f"the aim does not turn (at {text}, from {start})")
    copy.case.stamp(f"the aim turned from {start} to {copy.last()['yaw']}")
