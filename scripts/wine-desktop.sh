#!/usr/bin/env bash
# Makes sure that the Wine prefix has its desktop process (explorer.exe /desktop) up before a game
# starts in it on the display (start-game.sh runs it before the first copy):
#   wine-desktop.sh [ERROR_LOG...]   (WINEPREFIX and DISPLAY as the game gets them)
# Wine starts that process for the first program of a prefix that needs a window, and waits 10
# seconds for it. On a busy machine (two cores with a load of 10) its start can take longer; the
# program then has no display driver for the whole of its life, and every window it asks for
# fails: the game's Direct3DCreate9, whose GL context needs one (Wine's lines: "nodrv_CreateWindow
# ... The explorer process failed to start.", then wined3d's "Failed to create a window"). Started
# here, the process gets up to kLimit seconds, and the game finds it up. It ends as the one Wine
# starts does: a second after the last program on its desktop has ended, or with its display.
# Exits with 0 once a desktop process of the prefix is up: this one, or one that served the prefix
# already (this one then ends at once). On this display a process is up once it shows a window;
# on another display (where the prefix's first program ran) as it is. Each start of it that ends
# while none runs is told in one line, and so is a process that is not up in time: it exits with 1
# then, and the game starts all the same. Those lines go to standard error, and to each ERROR_LOG
# (a game's Storage/errorlog.txt, whose folder is there) in the error log's form, of the kind
# "wine-desktop.sh". Without xdotool it starts nothing and exits with 0. A
# TERM ends the desktop process it started.
set -uo pipefail

# Seconds the desktop process gets to come up, and how many starts of it may end before it is up.
readonly kLimit=120 kTries=3

command -v xdotool >/dev/null || exit 0
explorer='C:\windows\system32\explorer.exe'
desktop=
trap '[ -z "$desktop" ] || kill "$desktop" 2>/dev/null; exit 143' TERM

# One line on standard error and in each error log, as the game writes its own lines there
# ("## date # time ## kind # message", with the carriage return of its text-mode stream).
say() { # message
  local log stamp
  echo "$1" >&2
  stamp="## $(date +%m/%d/%y) # $(date +%H:%M:%S) ## wine-desktop.sh # $1"
  for log in "${logs[@]}"; do
    [ ! -d "$(dirname "$log")" ] || printf '%s\r\n' "$stamp" >>"$log"
  done
}
logs=("$@")

# The desktop processes of this prefix (by its folder: a path through a link names it too).
prefix_desktops() {
  local pid prefix
  for pid in $(pgrep -f 'explorer\.exe /desktop'); do
    prefix=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | sed -n 's/^WINEPREFIX=//p')
    [ -z "$prefix" ] || ! [ "$prefix" -ef "$WINEPREFIX" ] || echo "$pid"
  done
}

# Whether a desktop process is up: on this display, once it shows a window (it has made the
# desktop window, which comes first, and which a program waits for without a time limit once it
# is there); on another display, at once (nothing here can wait for it there), unless that display
# is gone (its server's socket): the process ends with it, and one is started here then.
is_up() { # pid
  local display here=${DISPLAY:-}
  display=$(tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | sed -n 's/^DISPLAY=//p')
  if [ "${display%.*}" != "${here%.*}" ]; then
    [[ ! "$display" =~ ^:([0-9]+)(\.[0-9]+)?$ ]] || [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]
  else
    [ -n "$(xdotool search --pid "$1" 2>/dev/null | head -n 1)" ]
  fi
}

deadline=$((SECONDS + kLimit))
tries=0
while :; do
  running=$(prefix_desktops)
  for pid in $running; do
    ! is_up "$pid" || exit 0
  done
  if [ "$SECONDS" -ge "$deadline" ]; then
    say "The Wine desktop process of $WINEPREFIX did not come up in $kLimit s: the game starts all the same."
    exit 1
  fi
  # None runs: this one, if started, ended before it came up (another one that served the prefix
  # ended meanwhile, or it failed); one is started.
  if [ -z "$running" ] && { [ -z "$desktop" ] || ! kill -0 "$desktop" 2>/dev/null; }; then
    if [ -n "$desktop" ]; then
      wait "$desktop"
      ended="The Wine desktop process of $WINEPREFIX ended before it came up on ${DISPLAY:-} (try $tries of $kTries)"
      if [ "$tries" -ge "$kTries" ]; then
        say "$ended: the game starts all the same."
        exit 1
      fi
      say "$ended."
    fi
    tries=$((tries + 1))
    # Its own session: a Ctrl-C at the start command, or the end of the command's processes, leaves
    # it to the other programs of its desktop.
    setsid wine "$explorer" /desktop </dev/null >/dev/null 2>&1 &
    desktop=$!
  fi
  sleep 0.2
done
