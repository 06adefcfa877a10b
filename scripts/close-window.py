#!/usr/bin/env python3
"""Asks X windows to close as a window manager's close box does: a WM_PROTOCOLS message with
WM_DELETE_WINDOW to each window named (X ids, decimal or 0x hex), on the display DISPLAY. Wine
turns it into the window's close command (SC_CLOSE, then WM_CLOSE), which asks that one window of
that one program to close. For scripts/place-window.sh (close); xdotool has no such command.
Exits 1 when the display cannot be opened."""
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33  # ClientMessage


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


# An X error (a window gone meanwhile) is passed over: Xlib's own handler would end the program.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_error = ERROR_HANDLER(lambda display, error: 0)


class Event(ctypes.Union):
    # An XEvent is 24 longs whatever its kind.
    _fields_ = [("client", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main() -> int:
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
    x11.XSetErrorHandler(ignore_error)
    display = x11.XOpenDisplay(None)
    if not display:
        print("close-window.py: cannot open the display", file=sys.stderr)
        return 1
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    for name in sys.argv[1:]:
        event = Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = int(name, 0)
        event.client.message_type = protocols
        event.client.format = 32
        event.client.data[0] = delete
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, event.client.window, 0, 0, ctypes.byref(event))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
