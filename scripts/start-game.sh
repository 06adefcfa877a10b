#!/usr/bin/env bash
# Starts the game laid out in a folder (Pool.exe beside its Media and Storage) under Wine, on the
# user's display, or on a virtual one (Xvfb) when DISPLAY is not set. Ctrl-C (and TERM or HUP)
# ends the game it started, on either display: Wine takes SIGINT for the program and would keep
# it running. Exits with the game's exit code (130 when ended so) and shows the last lines of a
# non-empty error log.
#   start-game.sh GAME_DIR      (TK_BUILD_DIR names the Windows build folder: its Wine prefix)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
game=$(cd "${1:?usage: start-game.sh GAME_DIR}" && pwd)
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"

# With job control the game gets a process group of its own: a Ctrl-C at the terminal reaches only
# this script, which ends that group, and with it everything the game started (the virtual
# display too).
set -m
if [ -n "${DISPLAY:-}" ]; then
  wine "$game/Pool.exe" </dev/null &
else
  echo "No DISPLAY: running on a virtual display (Ctrl-C ends the game)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "$game/Pool.exe" </dev/null &
fi
group=$!
set +m # no job notices

end_game() {
  trap - INT TERM HUP
  echo "Ending the game." >&2
  kill -TERM -- "-$group" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "-$group" 2>/dev/null || break
    sleep 0.1
  done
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
if [ -s "$game/Storage/errorlog.txt" ]; then
  echo "Error log ($game/Storage/errorlog.txt), last lines:" >&2
  tail -n 5 "$game/Storage/errorlog.txt" >&2
fi
exit $rc
