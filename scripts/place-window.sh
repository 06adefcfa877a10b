#!/usr/bin/env bash
# The game's windows on the X display (DISPLAY), for start-game.sh, which starts a second copy
# once the first one's window shows and then places the second beside it:
#   place-window.sh list                    the visible windows of the game (X ids, one a line)
#   place-window.sh wait-new PID [ID ...]   waits, while the process PID runs, for a visible
#                                           window of the game that is none of the IDs; prints it
#                                           (nothing when the process ended first)
#   place-window.sh geometry ID             window ID's upper-left corner on the screen, width and
#                                           height ("x y w h")
#   place-window.sh beside FIRST SECOND     moves window SECOND right of window FIRST; when the
#                                           screen is too narrow, below it; when too small for
#                                           either, as far right and down as the screen allows
# Windows are the game's by their class ("pool.exe", which Wine gives every window of Pool.exe).
# Without xdotool and xwininfo it lists nothing, waits for nothing and moves nothing.
set -uo pipefail

# Room left between the two windows, for a window manager's frames: beside, and below (a title bar).
readonly kGapBeside=24 kGapBelow=48

tools() { command -v xdotool >/dev/null && command -v xwininfo >/dev/null; }

list() {
  tools || return 0
  xdotool search --onlyvisible --classname '^pool\.exe$' 2>/dev/null | sort
}

# The window's upper-left corner on the screen, its width and height.
geometry() { # id
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { if (w != "") print x, y, w, h }'
}

wait_new() { # pid known-ids...
  local pid=$1 id
  shift
  tools || return 0
  while kill -0 "$pid" 2>/dev/null; do
    for id in $(list); do
      case " $* " in
      *" $id "*) ;;
      *)
        echo "$id"
        return 0
        ;;
      esac
    done
    sleep 0.2
  done
}

beside() { # first second
  tools || return 0
  local x1 y1 w1 h1 w2 h2 sw sh x y
  read -r x1 y1 w1 h1 < <(geometry "$1") || return 0
  read -r _ _ w2 h2 < <(geometry "$2") || return 0
  read -r sw sh < <(xdotool getdisplaygeometry) || return 0
  if [ $((x1 + w1 + kGapBeside + w2)) -le "$sw" ]; then
    x=$((x1 + w1 + kGapBeside)) y=$y1
  elif [ $((y1 + h1 + kGapBelow + h2)) -le "$sh" ]; then
    x=$x1 y=$((y1 + h1 + kGapBelow))
  else
    x=$((sw - w2)) y=$((sh - h2))
    [ "$x" -ge "$x1" ] || x=$x1
    [ "$y" -ge "$y1" ] || y=$y1
  fi
  # The move is of the window's own corner, the same way the corners above are read.
  xdotool windowmove "$2" "$x" "$y" 2>/dev/null || true
}

case "${1:-}" in
list) list ;;
geometry) shift && geometry "$@" ;;
wait-new) shift && wait_new "$@" ;;
beside) shift && beside "$@" ;;
*)
  echo "usage: place-window.sh list | geometry ID | wait-new PID [ID ...] | beside FIRST SECOND" >&2
  exit 2
  ;;
esac
