#!/usr/bin/env bash
# Starts the game laid out in a folder (scripts/layout-game.sh) under Wine, on the user's display,
# or on a virtual one (Xvfb) when DISPLAY is not set. With a second folder a second copy starts
# on the same display (for a network game over loopback) once the first one's window shows, and
# its window is placed beside the first one's, or below it, or as far off it as the screen allows
# (scripts/place-window.sh); the virtual display is then wide enough for two windows side by
# side. Ctrl-C (and TERM or HUP) closes what it started, on either display, as the game's Quit
# does (the settings are kept): Wine takes SIGINT for the program and would keep it running. Exits
# with the game's exit code (the first non-zero one of two copies; 130 when ended so) and shows
# the last lines of a non-empty error log.
#   start-game.sh GAME_DIR [GAME_DIR2]   (TK_BUILD_DIR names the Windows build folder: its Wine prefix)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: start-game.sh GAME_DIR [GAME_DIR2]" >&2
  exit 2
fi
games=()
for dir in "$@"; do
  games+=("$(cd "$dir" && pwd)")
done
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
# A Wine prefix's programs share X windows of its desktop process, which runs on the display of
# the prefix's first program while its Wine server runs: a program on any other display that clips
# the pointer (as DirectInput's mouse does in a match) uses that process's clip window as its own
# and ends on an X error (BadWindow in X_UnmapWindow), or hides some other window of its display.
# The build's prefix may serve a display already (the user's, or the test command's), so on a
# virtual display the game runs in a prefix of its own, made there on its first use.
[ -n "${DISPLAY:-}" ] || export WINEPREFIX="$TK_BUILD_DIR/wineprefix-virtual"

# Starts every copy and waits for all of them; exits with the first non-zero exit code. A second
# copy starts when the first one's window shows (the windows already there set aside), and a
# helper moves its window beside the first one's when it shows.
# shellcheck disable=SC2016
launch='place=$1; shift; rc=0; pids=(); known=$(bash "$place" list); first=
for game; do
  if [ ${#pids[@]} -gt 0 ]; then first=$(bash "$place" wait-new "${pids[0]}" $known); fi
  wine "$game/Pool.exe" </dev/null & pids+=($!)
  if [ -n "$first" ]; then
    { second=$(bash "$place" wait-new "${pids[1]}" $known "$first") && [ -n "$second" ] &&
      bash "$place" beside "$first" "$second"; } &
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || { code=$?; [ "$rc" -ne 0 ] || rc=$code; }; done; exit "$rc"'

# With job control the game gets a process group of its own: a Ctrl-C at the terminal reaches only
# this script, which ends that group, and with it everything the game started (the virtual
# display too).
set -m
place="$root/scripts/place-window.sh"
if [ -n "${DISPLAY:-}" ]; then
  bash -c "$launch" _ "$place" "${games[@]}" &
else
  echo "No DISPLAY: running on a virtual display (Ctrl-C ends the game)." >&2
  screen="1280x1024x24"
  [ ${#games[@]} -eq 1 ] || screen="2560x1440x24"
  xvfb-run -a -s "-screen 0 $screen" bash -c "$launch" _ "$place" "${games[@]}" </dev/null &
fi
group=$!
set +m # no job notices

# Waits up to $1 tenths of a second for the group to end; true when it has.
group_ended() { # tenths
  for _ in $(seq "$1"); do
    kill -0 -- "-$group" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 -- "-$group" 2>/dev/null
}

# The game is closed as its Quit closes it: a close message (WM_CLOSE) to the window of each copy,
# sent by Wine's own taskkill (without /f it only asks the windows to close; it asks every Pool.exe
# of this Wine prefix), so that the game writes what the player changed
# (Storage/global.txt). Only a game that does not end on that is ended by signals.
end_game() {
  trap - INT TERM HUP
  echo "Ending the game." >&2
  wine taskkill /im Pool.exe >/dev/null 2>&1 || true
  if ! group_ended 200; then
    echo "The game did not close; ending it." >&2
    kill -TERM -- "-$group" 2>/dev/null || true
    group_ended 50 || true
  fi
  kill -KILL -- "-$group" 2>/dev/null || true
  wait "$group" 2>/dev/null || true
  exit 130
}
trap end_game INT TERM HUP

set +e
wait "$group"
rc=$?
set -e
trap - INT TERM HUP
for game in "${games[@]}"; do
  if [ -s "$game/Storage/errorlog.txt" ]; then
    echo "Error log ($game/Storage/errorlog.txt), last lines:" >&2
    tail -n 5 "$game/Storage/errorlog.txt" >&2
  fi
done
exit $rc
