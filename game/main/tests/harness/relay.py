"""A relay between two network namespaces for the game's network tests.

It listens on 127.0.0.1:PORT (TCP and UDP) inside the joiner's namespace and passes everything on
to 127.0.0.1:PORT inside its own namespace (the host's), so that the joiner reaches the host only
through it. What it does to the traffic follows the word in the mode file, read as it changes:

  pass   everything is passed on at once;
  delay  every piece read is held back 0 to 300 ms (at random, each direction in its own order,
         so that messages of the two directions overtake each other), in bursts for half of each
         second (what arrives is held to the next 300 ms mark and goes on together), and every
         datagram (the session search's queries and answers) is passed on twice;
  cut    nothing more is passed on either way, and nothing is closed: to both sides the network
         has silently gone. Connections cut stay dead; a later mode serves new ones only.

Our session runs over TCP: a byte stream cannot carry a piece twice or out of its order without
being a broken stream (TCP itself drops the duplicates and puts back the order of what the network
delivers), so duplicates are made of the datagrams, and reordering is that of the two directions.
A side that closes or resets its connection has its partner's closed at once (as a killed process
is seen). One line a second and one at the end go to the log: pieces and bytes passed, the longest
hold, datagrams doubled.

Usage: python3 -m harness.relay JOINER_NETNS_PATH PORT MODE_FILE LOG_FILE
"""
from __future__ import annotations

import ctypes
import os
import random
import select
import socket
import sys
import time
from typing import Any, Hashable

CLONE_NEWNET = 0x40000000
MAX_DELAY = 0.3


def setns(path: str) -> None:
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open(path, os.O_RDONLY)
    try:
        if libc.setns(fd, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns " + path)
    finally:
        os.close(fd)


class Relay:
    def __init__(self, joiner_ns: str, port: int, mode_file: str, log_file: str) -> None:
        self.port = port
        self.mode_file = mode_file
        self.mode = "pass"
        self.mode_stamp: int | None = None
        self.log = open(log_file, "a", buffering=1)
        own = "/proc/self/ns/net"
        own_fd = os.open(own, os.O_RDONLY)
        setns(joiner_ns)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(8)
        self.udp_join = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp_join.bind(("127.0.0.1", port))
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.setns(own_fd, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns back")
        os.close(own_fd)
        self.pairs: dict[socket.socket, socket.socket] = {}  # socket -> its partner
        self.dead: set[socket.socket] = set()  # sockets of cut connections
        self.udp_host: dict[Any, socket.socket] = {}  # joiner's address -> socket in the host's namespace
        self.udp_from: dict[socket.socket, Any] = {}  # socket in the host's namespace -> joiner's address
        self.pending: list[tuple[float, int, str, Any, bytes]] = []  # (due, seq, kind, target, data)
        self.last_due: dict[Hashable, float] = {}  # per direction (target socket or address): keeps each in order
        self.seq = 0
        self.stats: dict[str, int] = {"pieces": 0, "bytes": 0, "doubled": 0, "longest_ms": 0}
        self.last_log = 0.0

    def read_mode(self) -> None:
        try:
            stamp = os.stat(self.mode_file).st_mtime_ns
        except OSError:
            return
        if stamp == self.mode_stamp:
            return
        self.mode_stamp = stamp
        with open(self.mode_file) as f:
            mode = f.read().strip() or "pass"
        if mode != self.mode:
            self.log.write("mode %s -> %s\n" % (self.mode, mode))
            if mode == "cut":
                self.dead.update(self.pairs.keys())
                self.pending.clear()
            elif self.mode == "cut":
                for s in list(self.dead):
                    self.close_pair(s)
                self.dead.clear()
            self.mode = mode

    def due_time(self, key: Hashable, now: float) -> float:
        if self.mode != "delay":
            due = now
        elif int(now * 2) % 2 == 0:
            due = now + random.uniform(0, MAX_DELAY)
        else:
            due = (int(now / MAX_DELAY) + 1) * MAX_DELAY
        due = max(due, self.last_due.get(key, 0.0))
        self.last_due[key] = due
        self.stats["longest_ms"] = max(self.stats["longest_ms"], int((due - now) * 1000))
        return due

    def schedule(self, kind: str, target: Any, data: bytes, now: float, key: Hashable) -> None:
        self.seq += 1
        self.pending.append((self.due_time(key, now), self.seq, kind, target, data))

    def close_pair(self, s: socket.socket) -> None:
        partner = self.pairs.pop(s, None)
        for x in (s, partner):
            if x is None:
                continue
            self.pairs.pop(x, None)
            self.dead.discard(x)
            try:
                x.close()
            except OSError:
                pass
        self.pending = [p for p in self.pending if p[3] not in (s, partner)]

    def accept(self) -> None:
        joiner_side, _ = self.listener.accept()
        host_side = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            host_side.connect(("127.0.0.1", self.port))
        except OSError:
            joiner_side.close()
            host_side.close()
            return
        for s in (joiner_side, host_side):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pairs[joiner_side] = host_side
        self.pairs[host_side] = joiner_side

    def on_stream(self, s: socket.socket, now: float) -> None:
        try:
            data = s.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close_pair(s)
            return
        partner = self.pairs[s]
        self.schedule("tcp", partner, data, now, partner)

    def on_datagram(self, s: socket.socket, now: float) -> None:
        data, source = s.recvfrom(65536)
        if self.mode == "cut":
            return
        copies = 2 if self.mode == "delay" else 1
        self.stats["doubled"] += copies - 1
        for _ in range(copies):
            if s is self.udp_join:
                if source not in self.udp_host:
                    h = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    self.udp_host[source] = h
                    self.udp_from[h] = source
                self.schedule("udp-host", self.udp_host[source], data, now, ("u", source, 0))
            else:
                self.schedule("udp-join", self.udp_from[s], data, now, ("u", self.udp_from[s], 1))

    def deliver(self, now: float) -> None:
        self.pending.sort()
        while self.pending and self.pending[0][0] <= now:
            _, _, kind, target, data = self.pending.pop(0)
            try:
                if kind == "tcp":
                    if target in self.pairs:
                        target.sendall(data)
                elif kind == "udp-host":
                    target.sendto(data, ("127.0.0.1", self.port))
                else:
                    self.udp_join.sendto(data, target)
                self.stats["pieces"] += 1
                self.stats["bytes"] += len(data)
            except OSError:
                if kind == "tcp" and target in self.pairs:
                    self.close_pair(target)

    def run(self) -> None:
        while True:
            now = time.monotonic()
            self.read_mode()
            watched = [self.udp_join] + list(self.udp_from.keys())
            if self.mode != "cut":
                watched.append(self.listener)
                watched += [s for s in self.pairs if s not in self.dead]
            timeout = 0.05
            if self.pending:
                timeout = max(0.0, min(timeout, min(p[0] for p in self.pending) - now))
            readable, _, _ = select.select(watched, [], [], timeout)
            now = time.monotonic()
            for s in readable:
                if s is self.listener:
                    self.accept()
                elif s is self.udp_join or s in self.udp_from:
                    self.on_datagram(s, now)
                elif s in self.pairs:
                    self.on_stream(s, now)
            self.deliver(time.monotonic())
            if now - self.last_log >= 1.0:
                self.last_log = now
                self.log.write("%s connections=%d %s\n" % (self.mode, len(self.pairs) // 2,
                               " ".join("%s=%d" % kv for kv in sorted(self.stats.items()))))


def main() -> None:
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    Relay(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]).run()


if __name__ == "__main__":
    main()
