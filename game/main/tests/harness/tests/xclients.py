"""X clients that come and go, as a program run on a display (DISPLAY, and XAUTHORITY where the
display has an access key):

    python3 -m harness.tests.xclients COUNT

opens COUNT connections to the display one after another, each a whole client (Xlib's handshake
in XOpenDisplay, then XCloseDisplay), while short-lived clients poll the display beside them as
the cases' waits do (xdotool, every 0.1 s), and prints "refused N of COUNT": how many connections
the X server refused. A server that resets once its last client has gone refuses those that come
as one leaves."""
from __future__ import annotations

import ctypes
import os
import signal
import subprocess
import sys

# Short-lived clients, one poll at a time, each saying that it has polled.
POLLS = "while :; do xdotool search --name '^no such window$' >/dev/null 2>&1; echo polled; sleep 0.1; done"


def refused_connections(count: int) -> int:
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    polls = subprocess.Popen(["bash", "-c", POLLS], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             start_new_session=True)
    try:
        assert polls.stdout is not None
        if not polls.stdout.readline():
            raise RuntimeError("the polls beside the connections did not start")
        refused = 0
        for _ in range(count):
            display = xlib.XOpenDisplay(None)
            if display:
                xlib.XCloseDisplay(display)
            else:
                refused += 1
        return refused
    finally:
        os.killpg(polls.pid, signal.SIGKILL)
        polls.wait()


def main(argv: list[str]) -> int:
    count = int(argv[1])
    print(f"refused {refused_connections(count)} of {count}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
