#!/usr/bin/env bash
# The start command's display, with a game that stands in (wine on the PATH: it sets a property of
# the display's root window with one X client and reads it back with the next, then ends):
#   1. on a display that does not exist (DISPLAY names no X server), the command ends at once with
#      1 and one line that names the display, and starts nothing;
#   2. without DISPLAY, the virtual display that it starts keeps its state between clients: what
#      one client set, the next one reads after the first has gone. An X server that resets once
#      its last client has gone forgets it, and refuses a client that comes as one leaves (a game
#      whose display driver it refused has no window and no Direct3D).
# Usage: start-game-test.sh PARENT   (the test's folder is made in PARENT and removed at the end)
source "$(dirname "${BASH_SOURCE[0]}")/test-folder.sh" start-game-test "${1:-}"
tools="$work/tools"
game="$work/game"
mkdir -p "$tools" "$game/Storage"
cat >"$tools/wine" <<EOF
#!/bin/sh
echo "\$@" >>"$work/wine.log"
xprop -root -f TK_KEPT 8s -set TK_KEPT kept
xprop -root TK_KEPT >"$work/read.log" 2>&1
EOF
chmod +x "$tools/wine"
export TK_BUILD_DIR="$work/windows" # where wine-env.sh writes its sound configuration

echo "[${SECONDS}s] a start on a display that does not exist"
n=151
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
status=0
PATH="$tools:$PATH" DISPLAY=":$n" timeout 60 bash "$root/scripts/start-game.sh" "$game" >"$work/missing.log" 2>&1 ||
  status=$?
said=$(cat "$work/missing.log")
[ "$status" -eq 1 ] || { echo "$said" >&2; fail "the start on :$n ended with $status, not 1 (124: still waiting after 60 s)"; }
[ "$said" = "start-game.sh: cannot open the X display :$n (DISPLAY): nothing was started." ] ||
  fail "the start on :$n did not say so in one line: '$said'"
[ ! -e "$work/wine.log" ] || fail "the start on :$n started $(cat "$work/wine.log")"

echo "[${SECONDS}s] a start without DISPLAY"
status=0
PATH="$tools:$PATH" env -u DISPLAY timeout 120 bash "$root/scripts/start-game.sh" "$game" >"$work/virtual.log" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || { cat "$work/virtual.log" >&2; fail "the start without DISPLAY ended with $status"; }
[ "$(cat "$work/wine.log")" = "$game/Pool.exe" ] || fail "the start without DISPLAY ran: $(cat "$work/wine.log")"
read=$(cat "$work/read.log")
[ "$read" = 'TK_KEPT(STRING) = "kept"' ] ||
  fail "the virtual display did not keep the root window's property after its client had gone: '$read'"
echo "a start on a missing display said so at once; the virtual display kept its state between clients"
