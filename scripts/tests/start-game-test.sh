#!/usr/bin/env bash
# The start command (scripts/start-game.sh, which scripts/run-game.sh runs) as a player sees it,
# each case on an X display of its own (Xvfb):
#   windows  two copies started the way "run-game.sh --second" starts them, on displays wide
#            enough for both (1920 x 1080, and 1600 x 900, where the first window as Wine places it
#            leaves no room beside it): the second copy's window comes to lie beside the first
#            one's, the two clear of each other and wholly on the screen (the real windows'
#            places, read with xwininfo); then the placing itself (scripts/place-window.sh) of two
#            windows (xlogo's) on displays too narrow for them side by side: below the first when
#            the screen is tall enough, else as far right and down as the screen allows, on the
#            screen, with a line that says the two overlap.
#   quiet    one copy started, which closes itself after its frames: nothing of ALSA's in the
#            start's output (the MIDI sequencer that Wine's sound driver opens is one of ours with
#            no ports), exit 0 and an empty error log. Sound and music still work: the sound
#            tests (DirectSound's buffers, DirectMusic's segments played to their end) pass under
#            the same Wine settings (scripts/wine-run.sh), and print nothing of ALSA's either.
#   log      what the start prints of the error log, which is kept across runs: nothing of an
#            earlier run's lines, whether this run wrote nothing, wrote a line (a settings file
#            it cannot read), or found the log emptied while it ran; and on a display without
#            GLX, where Wine gives the game no GL context, the line naming the call that failed.
#   own      Ctrl-C at one start command ends its own copy only: another start command's copy in
#            the same Wine prefix, on the same display, goes on drawing frames.
set -euo pipefail
exe=$(realpath "$1")
sound_tests=$(realpath "$2")
case_name="$3"
# shellcheck source=start-test-common.sh
. "$(dirname "${BASH_SOURCE[0]}")/start-test-common.sh"

# Each case runs under a display of its own: the script starts itself again under xvfb-run.
if [ -z "${START_TEST_SCREEN:-}" ]; then
  run_on() { # screen (WxH) case [more arguments of the X server]
    START_TEST_SCREEN=$1 xvfb-run -a -s "-screen 0 ${1}x24 ${3:-}" bash "${BASH_SOURCE[0]}" "$exe" "$sound_tests" "$2"
  }
  case "$case_name" in
  windows)
    run_on 1920x1080 windows-game
    run_on 1600x900 windows-game
    run_on 1024x1400 windows-below
    run_on 1280x1024 windows-corner
    ;;
  quiet) run_on 1280x1024 quiet ;;
  log)
    run_on 1280x1024 log-kept
    run_on 1280x1024 log-no-gl "-extension GLX"
    ;;
  own) run_on 1280x1024 own ;;
  *) fail "no case $case_name" ;;
  esac
  exit 0
fi

work=$(mktemp -d "$TK_BUILD_DIR/start-test.XXXXXX")
start_pid=
# Whatever the case started is ended, by its process id, before the work folder goes.
cleanup() {
  [ -z "$start_pid" ] || kill -TERM -- "-$start_pid" 2>/dev/null || true
  jobs -p | xargs -r kill 2>/dev/null || true
  [ -n "${START_TEST_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
place="$root/scripts/place-window.sh"

# The corner, width and height of window $1 on the screen.
geometry() { bash "$place" geometry "$1"; }
on_screen() { # x y w h
  local sw sh
  read -r sw sh < <(xdotool getdisplaygeometry)
  [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$sw" ] && [ $(($2 + $4)) -le "$sh" ]
}
apart() { # x1 y1 w1 h1 x2 y2 w2 h2: whether the two rectangles do not overlap
  [ $(($1 + $3)) -le "$5" ] || [ $(($5 + $7)) -le "$1" ] || [ $(($2 + $4)) -le "$6" ] || [ $(($6 + $8)) -le "$2" ]
}

# Starts the start command with the given game folders, in a process group of its own, the
# copies holding their window open after their first frames until "close" appears in the shots
# folder (which every copy watches; a fresh one for each start).
start_game() { # folders...
  rm -rf "$work/shots"
  mkdir -p "$work/shots"
  local folder
  for folder in "$@"; do
    bash "$root/scripts/layout-game.sh" "$folder"
  done
  set -m
  POOL_SMOKE_DIR="Z:${work//\//\\}\\shots" POOL_SMOKE_FRAMES=5 POOL_SMOKE_HOLD=1 \
    bash "$root/scripts/start-game.sh" "$@" </dev/null >"$work/start.log" 2>&1 &
  start_pid=$!
  set +m
}
# Closes the copies and waits for the start command; its exit status.
close_game() {
  touch "$work/shots/close"
  local rc=0
  wait "$start_pid" || rc=$?
  start_pid=
  return "$rc"
}
# Waits while the start command runs for `count` visible windows of the game; fails when it ends
# first. The copies' start-up takes what it takes on a loaded machine; CTest's timeout bounds it.
wait_windows() { # count
  while [ "$(bash "$place" list | wc -l)" -lt "$1" ]; do
    kill -0 "$start_pid" 2>/dev/null || { cat "$work/start.log" >&2; fail "the start command ended before $1 windows showed"; }
    sleep 0.2
  done
}

case_windows_game() {
  start_game "$work/game" "$work/game2"
  wait_windows 2
  local first second a b since=$SECONDS found
  mapfile -t found < <(bash "$place" list)
  first=${found[0]} second=${found[1]}
  # The helper moves the second window as soon as it shows: wait for the two to come apart.
  while :; do
    a=$(geometry "$first") b=$(geometry "$second")
    # shellcheck disable=SC2086
    apart $a $b && break
    [ $((SECONDS - since)) -lt 120 ] || fail "the two windows still cover each other 120 s after both showed: $a and $b"
    sleep 0.2
  done
  echo "windows: $a and $b"
  # shellcheck disable=SC2086
  if ! on_screen $a || ! on_screen $b; then fail "a window lies off the screen: $a and $b"; fi
  local x1 y1 w1 x2 y2
  read -r x1 y1 w1 _ <<<"$a"
  read -r x2 y2 _ _ <<<"$b"
  # Which of the two is the second copy's is not known from X: one lies right of the other, level.
  if ! { [ "$x2" -ge $((x1 + w1)) ] || [ "$x1" -ge "$x2" ]; } || [ "$y1" -ne "$y2" ]; then
    fail "the windows are not side by side: $a and $b"
  fi
  close_game || { cat "$work/start.log" >&2; fail "the start command ended with $?"; }
  local log
  for log in "$work"/game*/Storage/errorlog.txt; do
    [ ! -s "$log" ] || { cat "$log" >&2; fail "$log is not empty"; }
  done
}

# An xlogo window of 800 x 600 at the screen's corner, other than window $1 (if given); its id once
# it shows. An xlogo that ends before its window shows is started again, and its output shown.
logo_window() { # [other window]
  local pid window tries=0 since
  while :; do
    xlogo -geometry 800x600+0+0 >"$work/xlogo.log" 2>&1 &
    pid=$!
    since=$SECONDS
    while kill -0 "$pid" 2>/dev/null; do
      window=$(xdotool search --onlyvisible --class '^xlogo$' 2>/dev/null | grep -vx "${1:-}" | head -n 1) || true
      if [ -n "$window" ]; then
        echo "$pid $window"
        return
      fi
      [ $((SECONDS - since)) -lt 120 ] || fail "xlogo's window did not show in 120 s"
      sleep 0.1
    done
    echo "xlogo ended before its window showed:" >&2
    cat "$work/xlogo.log" >&2
    [ $((tries += 1)) -lt 3 ] || fail "xlogo ended three times before its window showed"
  done
}

# Two xlogo windows of 800 x 600 at the screen's corner; the second placed beside the first; where
# it went. (The windows show and move once the server has done it: each is waited for.)
placed_logo() {
  local first second first_pid second_pid
  read -r first_pid first < <(logo_window) || fail "the first xlogo window did not show"
  read -r second_pid second < <(logo_window "$first") || fail "the second xlogo window did not show"
  bash "$place" beside "$first" "$second" 2>"$work/beside.log"
  local polls=0
  until [ "$(geometry "$second" | cut -d' ' -f1,2)" != "0 0" ] || [ $((polls += 1)) -gt 600 ]; do sleep 0.1; done
  geometry "$second"
  kill "$first_pid" "$second_pid"
}

case_windows_below() {
  local placed
  placed=$(placed_logo)
  [ "$placed" = "0 648 800 600" ] || fail "on a screen of 1024 x 1400 the second window went to $placed, not below the first (0 648)"
  [ ! -s "$work/beside.log" ] || { cat "$work/beside.log" >&2; fail "placing two windows apart printed a line"; }
  echo "below: $placed"
}

case_windows_corner() {
  local placed
  placed=$(placed_logo)
  [ "$placed" = "480 424 800 600" ] || fail "on a screen of 1280 x 1024 the second window went to $placed, not to the far corner (480 424)"
  grep -q "cannot hold two windows of 800 x 600 and 800 x 600 apart: the second covers 320 x 176 pixels" \
    "$work/beside.log" || { cat "$work/beside.log" >&2; fail "no line says that the two windows overlap"; }
  echo "corner: $placed; $(cat "$work/beside.log")"
}

case_quiet() {
  # The sound tests under the same Wine settings: they pass, and say nothing of ALSA's.
  if ! bash "$root/scripts/wine-run.sh" "$sound_tests" >"$work/sound.log" 2>&1; then
    tail -n 30 "$work/sound.log" >&2
    fail "the sound tests failed"
  fi
  grep -q '\[  PASSED  \]' "$work/sound.log" || fail "the sound tests ran no test"
  ! grep -n 'ALSA' "$work/sound.log" >&2 || fail "the sound tests' output holds lines of ALSA's"

  # The game, closing itself after its frames.
  start_game "$work/game"
  touch "$work/shots/close"
  local rc=0
  wait "$start_pid" || rc=$?
  start_pid=
  cat "$work/start.log"
  [ "$rc" -eq 0 ] || fail "the start command ended with $rc"
  [ -s "$work/shots/window.txt" ] || fail "the game did not reach its frames"
  ! grep -n 'ALSA' "$work/start.log" >&2 || fail "the start's output holds lines of ALSA's"
  [ ! -s "$work/game/Storage/errorlog.txt" ] || { cat "$work/game/Storage/errorlog.txt" >&2; fail "the error log is not empty"; }
  echo "a quiet start; the sound tests pass"
}

# The start's output (in `log`, by default start.log) once it has ended: fails unless it ended
# with `expected` ("0" or "non-zero").
ended() { # expected [log]
  local rc=0
  wait "$start_pid" || rc=$?
  start_pid=
  cat "${2:-$work/start.log}"
  if [ "$1" = 0 ]; then
    [ "$rc" -eq 0 ] || fail "the start command ended with $rc"
  else
    [ "$rc" -ne 0 ] || fail "the start command ended with 0"
  fi
}

case_log_kept() {
  local game="$work/game" log="$work/game/Storage/errorlog.txt"
  local earlier="## 01/01/26 # 00:00:00 ## earlier # a line of an earlier run"
  bash "$root/scripts/layout-game.sh" "$game"
  printf '%s\r\n' "$earlier" "$earlier" >"$log"

  # A run that writes nothing to the log.
  start_game "$game"
  touch "$work/shots/close"
  ended 0
  ! grep -n "earlier run\|Error log" "$work/start.log" >&2 || fail "a run that wrote nothing printed the log"

  # A run that writes a line: a settings file that the game cannot read.
  cp "$game/Storage/global.txt" "$work/global.txt"
  printf '%s\r\n' "Game {" "  InvertY true" "  DebugStats true" "}" >"$game/Storage/global.txt"
  start_game "$game"
  ended non-zero
  cp "$work/global.txt" "$game/Storage/global.txt"
  grep -q "global.txt" "$work/start.log" || fail "the line this run wrote was not printed"
  ! grep -n "earlier run" "$work/start.log" >&2 || fail "an earlier run's lines were printed"

  # A log emptied while the game runs: all that it then holds is this run's.
  start_game "$game"
  while [ ! -s "$work/shots/window.txt" ]; do
    kill -0 "$start_pid" 2>/dev/null || { cat "$work/start.log" >&2; fail "the start command ended before the game's frames"; }
    sleep 0.2
  done
  : >"$log"
  printf '%s\r\n' "## 01/01/26 # 00:00:00 ## this run # written after the log was emptied" >>"$log"
  touch "$work/shots/close"
  ended 0
  grep -q "written after the log was emptied" "$work/start.log" || fail "the emptied log's new line was not printed"
  echo "the start prints the lines of its own run only"
}

# No GLX on the display: Wine cannot make Direct3D. The unattended copy shows no error box (no one
# would close it): it ends, and the start prints the log's line that names the call.
case_log_no_gl() {
  start_game "$work/game"
  while kill -0 "$start_pid" 2>/dev/null; do
    [ -z "$(bash "$place" list)" ] || fail "the game showed a window (an error box) instead of ending"
    sleep 0.2
  done
  ended non-zero
  grep -q "## CApplication::createWindowAndDevice # Direct3DCreate9 failed" "$work/start.log" ||
    fail "the start did not print the line naming the call that failed"
  echo "a start without a GL context says why"
}

# Two start commands in the same prefix and on the same display, each with its own shots folder
# and copy; Ctrl-C (SIGINT to its process group, as a terminal sends it) at the first.
case_own() {
  local name pids=() rc=0
  for name in first other; do
    mkdir -p "$work/$name-shots"
    bash "$root/scripts/layout-game.sh" "$work/$name"
    set -m
    POOL_SMOKE_DIR="Z:${work//\//\\}\\$name-shots" POOL_SMOKE_FRAMES=5 POOL_SMOKE_HOLD=1 POOL_TRACE=1 \
      bash "$root/scripts/start-game.sh" "$work/$name" </dev/null >"$work/$name.log" 2>&1 &
    pids+=($!)
    set +m
  done
  start_pid=${pids[0]}
  for name in first other; do
    while [ ! -s "$work/$name-shots/window.txt" ]; do
      if ! kill -0 "${pids[0]}" 2>/dev/null || ! kill -0 "${pids[1]}" 2>/dev/null; then
        cat "$work/first.log" "$work/other.log" >&2
        fail "a start command ended before its copy's frames"
      fi
      sleep 0.2
    done
  done
  kill -INT -- "-${pids[0]}"
  wait "${pids[0]}" || rc=$?
  start_pid=${pids[1]}
  cat "$work/first.log"
  [ "$rc" -eq 130 ] || fail "the first start command ended with $rc, not 130"
  # The other copy draws on: two more seconds of frames (its frame count, once a second).
  local frames="$work/other/Storage/trace-frames.txt" seen
  seen=$(wc -l <"$frames")
  while [ "$(wc -l <"$frames")" -lt $((seen + 2)) ]; do
    kill -0 "${pids[1]}" 2>/dev/null || { cat "$work/other.log" >&2; fail "Ctrl-C at one start command ended the other's copy"; }
    sleep 0.2
  done
  touch "$work/other-shots/close"
  ended 0 "$work/other.log"
  echo "Ctrl-C ended its own copy; the other drew $(($(wc -l <"$frames") - seen)) more seconds of frames"
}

case "$case_name" in
windows-game) case_windows_game ;;
windows-below) case_windows_below ;;
windows-corner) case_windows_corner ;;
quiet) case_quiet ;;
log-kept) case_log_kept ;;
log-no-gl) case_log_no_gl ;;
own) case_own ;;
*) fail "no case $case_name" ;;
esac
