#!/usr/bin/env bash
# Every virtual X display (Xvfb) that the scripts and the tests start, each kept as it is between
# its clients (-noreset). An X server that resets once its last client has gone closes a client
# that connects meanwhile; a Windows program whose display driver was refused so keeps Wine's null
# driver for its life (no window, no Direct3D), and short clients that poll the display (xdotool)
# beside a program's start make that likely.
#   virtual-display.sh run WIDTHxHEIGHT COMMAND...
#       runs COMMAND on a display of its own (xvfb-run -a: the next free number, its access key in
#       XAUTHORITY), 24 bits a pixel; the display ends with COMMAND, whose exit status it returns.
#   virtual-display.sh server :N WIDTHxHEIGHT [OPTION...]
#       becomes the X server of the display :N (the same process: its id is the server's), with
#       more of Xvfb's options (such as "-nolisten tcp" or "-extension GLX").
set -euo pipefail

# The X server's options of every display.
readonly kept=(-noreset)

case "${1:-}" in
  run)
    [ $# -ge 3 ] || { echo "usage: virtual-display.sh run WIDTHxHEIGHT COMMAND..." >&2; exit 2; }
    size=$2
    shift 2
    exec xvfb-run -a -s "${kept[*]} -screen 0 ${size}x24" "$@"
    ;;
  server)
    [ $# -ge 3 ] || { echo "usage: virtual-display.sh server :N WIDTHxHEIGHT [OPTION...]" >&2; exit 2; }
    display=$2 size=$3
    shift 3
    exec Xvfb "$display" "${kept[@]}" -screen 0 "${size}x24" "$@"
    ;;
  *)
    echo "usage: virtual-display.sh run WIDTHxHEIGHT COMMAND... | server :N WIDTHxHEIGHT [OPTION...]" >&2
    exit 2
    ;;
esac
