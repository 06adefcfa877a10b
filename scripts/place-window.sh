#!/usr/bin/env bash
# The game's windows on the X display (DISPLAY), for start-game.sh, which starts a second copy
# once the first one's window shows, places the second beside it, and closes the copies it started:
#   place-window.sh list                  the visible windows of the game (X ids, one a line)
#   place-window.sh wait PID              waits, while the process PID runs, for a visible window of
#                                         the game that process made; prints it (nothing when the
#                                         process ended first)
#   place-window.sh geometry ID           window ID's upper-left corner on the screen, width and
#                                         height ("x y w h")
#   place-window.sh beside FIRST SECOND   moves window SECOND where it does not cover window FIRST:
#                                         right of it, else below, left or above it; when the
#                                         screen holds neither with room for a window manager's
#                                         frames, touching it; else FIRST goes to the screen's
#                                         corner and SECOND beside or below it. When the screen
#                                         cannot hold the two apart at all, SECOND goes to the far
#                                         corner, covering as little of FIRST as it can, and a
#                                         line on standard error says so.
#   place-window.sh close PID...          asks the game's windows of the processes PID... to close,
#                                         as their close box does (the game then closes as its Quit
#                                         does); no other program's window
# Windows are the game's by their class ("pool.exe", which Wine gives every window of Pool.exe),
# and a process's by the process id Wine gives them (_NET_WM_PID: the id of the process started
# as "wine Pool.exe"). Without xdotool and xwininfo it lists nothing, waits for nothing, moves
# nothing and closes nothing.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Room left between the two windows, for a window manager's frames: beside, and below (a title bar).
readonly kGapBeside=24 kGapBelow=48

tools() { command -v xdotool >/dev/null && command -v xwininfo >/dev/null; }

list() {
  tools || return 0
  xdotool search --onlyvisible --classname '^pool\.exe$' 2>/dev/null | sort
}

# The visible windows of the game that process $1 made (--all: both conditions, not either).
windows_of() { # pid
  xdotool search --all --onlyvisible --pid "$1" --classname '^pool\.exe$' 2>/dev/null
}

# The window's upper-left corner on the screen, its width and height.
geometry() { # id
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { if (w != "") print x, y, w, h }'
}

wait_window() { # pid
  local id
  tools || return 0
  while kill -0 "$1" 2>/dev/null; do
    id=$(windows_of "$1" | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
}

# Whether a window of w x h at (x, y) lies wholly on the screen and clear of the first window.
free_at() { # x y w h
  [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$sw" ] && [ $(($2 + $4)) -le "$sh" ] &&
    { [ $(($1 + $3)) -le "$x1" ] || [ $((x1 + w1)) -le "$1" ] || [ $(($2 + $4)) -le "$y1" ] || [ $((y1 + h1)) -le "$2" ]; }
}

# Where the second window (w2 x h2) goes beside the first (x1 y1 w1 h1) with the given gaps:
# right of it, below, left or above; nothing when none is free.
spot() { # gap-beside gap-below
  local place x y
  for place in "$((x1 + w1 + $1)) $y1" "$x1 $((y1 + h1 + $2))" "$((x1 - $1 - w2)) $y1" "$x1 $((y1 - $2 - h2))"; do
    read -r x y <<<"$place"
    if free_at "$x" "$y" "$w2" "$h2"; then
      echo "$x $y"
      return 0
    fi
  done
  return 1
}

beside() { # first second
  tools || return 0
  local x1 y1 w1 h1 w2 h2 sw sh at
  read -r x1 y1 w1 h1 < <(geometry "$1") || return 0
  read -r _ _ w2 h2 < <(geometry "$2") || return 0
  read -r sw sh < <(xdotool getdisplaygeometry) || return 0
  if ! at=$(spot "$kGapBeside" "$kGapBelow") && ! at=$(spot 0 0); then
    # The first window, where it is, leaves no free place: it goes to the screen's corner.
    x1=0 y1=0
    if at=$(spot "$kGapBeside" "$kGapBelow") || at=$(spot 0 0); then
      xdotool windowmove "$1" 0 0 2>/dev/null || true
    else
      local x=$((sw - w2)) y=$((sh - h2))
      [ "$x" -ge 0 ] || x=0
      [ "$y" -ge 0 ] || y=0
      xdotool windowmove "$1" 0 0 2>/dev/null || true
      at="$x $y"
      # What of the first window (now at the corner) the second covers.
      local cx=$(((x + w2 < w1 ? x + w2 : w1) - x)) cy=$(((y + h2 < h1 ? y + h2 : h1) - y))
      echo "The screen (${sw} x ${sh}) cannot hold two windows of ${w1} x ${h1} and ${w2} x ${h2} apart:" \
        "the second covers ${cx} x ${cy} pixels of the first." >&2
    fi
  fi
  # The move is of the window's own corner, the same way the corners above are read.
  # shellcheck disable=SC2086
  xdotool windowmove "$2" $at 2>/dev/null || true
}

close() { # pids...
  tools || return 0
  local pid ids=()
  for pid; do
    mapfile -t -O "${#ids[@]}" ids < <(windows_of "$pid")
  done
  [ ${#ids[@]} -eq 0 ] || python3 "$here/close-window.py" "${ids[@]}"
}

case "${1:-}" in
list) list ;;
geometry) shift && geometry "$@" ;;
wait) shift && wait_window "$@" ;;
beside) shift && beside "$@" ;;
close) shift && close "$@" ;;
*)
  echo "usage: place-window.sh list | geometry ID | wait PID | beside FIRST SECOND | close PID..." >&2
  exit 2
  ;;
esac
