#!/usr/bin/env bash
# Starts the game laid out in a folder (scripts/layout-game.sh) under Wine, on the user's display,
# or on a virtual one (Xvfb) when DISPLAY is not set. With a second folder a second copy starts
# on the same display (for a network game over loopback) once the first one's window shows, and
# its window is placed where it does not cover the first one's (scripts/place-window.sh: beside it
# or below it; a line says so when the screen cannot hold both apart); the virtual display is then
# wide enough for two windows side by side. Ctrl-C (and TERM or HUP) closes the copies this script
# started, and no other program, on either display, as the game's Quit does (the settings are
# kept): Wine takes SIGINT for the program and would keep it running. Exits with the game's exit
# code (the first non-zero one of two copies; 130 when ended so) and shows the last lines that
# this run wrote to each copy's error log (the log itself is kept across runs). A folder whose copy
# runs already (started by another command) is not started again: the script says so in one line
# and starts nothing (scripts/game-lock.sh; the lock is held while the copies run). On a display
# that cannot be opened it says so in one line and starts nothing. The virtual display keeps its
# state between clients (scripts/virtual-display.sh).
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
if [ ${#games[@]} -eq 2 ] && [ "${games[0]}" -ef "${games[1]}" ]; then
  echo "start-game.sh: GAME_DIR and GAME_DIR2 are one folder ${games[0]}: two copies need a Storage each." >&2
  exit 2
fi
# A display that does not answer gives the game no window and no Direct3D: nothing starts.
if [ -n "${DISPLAY:-}" ] && ! xdpyinfo >/dev/null 2>&1; then
  echo "start-game.sh: cannot open the X display $DISPLAY (DISPLAY): nothing was started." >&2
  exit 1
fi
# shellcheck source=game-lock.sh
. "$root/scripts/game-lock.sh"
for game in "${games[@]}"; do
  lock_game "$game"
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
# copy starts when the first one's window shows, and a helper moves its window beside the first
# one's when it shows. A TERM asks the windows of the copies started here to close (and starts no
# further copy); the copies are waited for all the same. It holds the folders' locks while the
# copies run (their descriptors in its second argument), and starts Wine and its helpers without
# them (a start right after this one ends finds them free).
# shellcheck disable=SC2016
launch='place=$1; locks=$2; shift 2; rc=0; pids=(); first=; asked=0
trap '"'"'asked=$((asked + 1)); bash "$place" close "${pids[@]}"'"'"' TERM
for game; do
  [ "$asked" -eq 0 ] || break
  if [ ${#pids[@]} -gt 0 ]; then first=$(bash "$place" wait "${pids[0]}"); [ "$asked" -eq 0 ] || break; fi
  (for fd in $locks; do exec {fd}<&-; done; exec wine "$game/Pool.exe") </dev/null & pids+=($!)
  if [ ${#pids[@]} -eq 2 ] && [ -n "$first" ]; then
    { for fd in $locks; do exec {fd}<&-; done
      second=$(bash "$place" wait "${pids[1]}") && [ -n "$second" ] && bash "$place" beside "$first" "$second"; } &
  fi
done
for pid in "${pids[@]}"; do
  while :; do
    before=$asked; wait "$pid"; code=$?
    # A wait cut short by a close request: the copy still runs (or is not yet reaped).
    if [ "$asked" -ne "$before" ] && kill -0 "$pid" 2>/dev/null; then continue; fi
    [ "$code" -eq 0 ] || [ "$rc" -ne 0 ] || rc=$code
    break
  done
done; exit "$rc"'

# Where each copy's error log ends now ("inode size", or nothing): what lies after it at the end
# is what this run wrote. A log that was replaced or cut meanwhile is this run's whole.
log_marks=()
for game in "${games[@]}"; do
  log_marks+=("$(stat -c '%i %s' "$game/Storage/errorlog.txt" 2>/dev/null || true)")
done
# The last lines that this run wrote to each copy's error log.
show_logs() {
  local i log inode size now_inode now_size from
  for i in "${!games[@]}"; do
    log="${games[$i]}/Storage/errorlog.txt"
    read -r now_inode now_size < <(stat -c '%i %s' "$log" 2>/dev/null) || continue
    from=0
    if [ -n "${log_marks[$i]}" ]; then
      read -r inode size <<<"${log_marks[$i]}"
      [ "$inode" != "$now_inode" ] || [ "$now_size" -lt "$size" ] || from=$size
    fi
    [ "$now_size" -gt "$from" ] || continue
    echo "Error log ($log), the last lines of this run:" >&2
    tail -c +$((from + 1)) "$log" | tail -n 5 >&2
  done
}

# With job control the game gets a process group of its own: a Ctrl-C at the terminal reaches only
# this script, which ends that group, and with it everything the game started (the virtual
# display too).
set -m
place="$root/scripts/place-window.sh"
if [ -n "${DISPLAY:-}" ]; then
  bash -c "$launch" _ "$place" "${game_locks[*]}" "${games[@]}" &
else
  echo "No DISPLAY: running on a virtual display (Ctrl-C ends the game)." >&2
  screen="1280x1024"
  [ ${#games[@]} -eq 1 ] || screen="2560x1440"
  bash "$root/scripts/virtual-display.sh" run "$screen" bash -c "$launch" _ "$place" "${game_locks[*]}" "${games[@]}" \
    </dev/null &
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

# The shell that runs the launch above: the group's leader on the user's display, the one that
# xvfb-run started on a virtual display (nothing before it has started).
launcher() {
  if [ -n "${DISPLAY:-}" ]; then echo "$group"; else pgrep -P "$group" -x bash | head -n 1 || true; fi
}

# The game is closed as its Quit closes it: a close message to the window of each copy started
# here (the launch above asks them through the X display, as their close box does), so that the
# game writes what the player changed (Storage/global.txt). Other programs of the same Wine prefix
# and display, another copy of the game among them, are left alone. Only a game that does not end
# on that is ended by signals.
end_game() {
  trap - INT TERM HUP
  echo "Ending the game." >&2
  local pid
  pid=$(launcher)
  [ -z "$pid" ] || kill -TERM "$pid" 2>/dev/null || true
  if ! group_ended 200; then
    echo "The game did not close; ending it." >&2
    kill -TERM -- "-$group" 2>/dev/null || true
    group_ended 50 || true
  fi
  kill -KILL -- "-$group" 2>/dev/null || true
  wait "$group" 2>/dev/null || true
  show_logs
  exit 130
}
trap end_game INT TERM HUP

set +e
wait "$group"
rc=$?
set -e
trap - INT TERM HUP
show_logs
exit $rc
