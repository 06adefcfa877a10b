#!/usr/bin/env bash
# Starts Pool.exe under Wine on the bundled data folder, as a player would, and checks one group
# of cases:
#   window   started from another current folder on fixture locale files, splash set, picture and
#            settings: the window has the localised title, the loading screen shows the set's
#            picture, the settings reach the world and the frame (the window's size); then frames
#            that reach the window: a screenshot of the screen (xwd) shows, where the window's
#            client area is, the frame the program presented (the world with the start menu over
#            it), not the loading picture; the program
#            closes its window itself, exits with 0, empty log, the settings file untouched.
#   startup  a fresh installation's start: screenshots taken all through start-up show the loading
#            picture, then the start menu, and no black window between them; the client area is
#            the settings' 800 x 600.
#   errors   start-up faults, each ending in one clear report:
#            - no "ui/splash.txt": one line in Storage/errorlog.txt and a non-zero exit;
#            - a splash picture whose header promises 60000 x 60000 pixels: the game runs on
#              without the picture, exit 0 and an empty log;
#            - one damaged package among good ones: one log line naming it, a non-zero exit, and
#              nothing else in Storage changed;
#            - a file named Storage: "Storage is not a folder" on standard error (no log can be
#              written), a non-zero exit, the file left as it was.
#   package  the game laid out as it ships (scripts/layout-game.sh: Pool.exe, data0000.tpk, Storage
#            and nothing else); every file the data tree's scenes name is in the tree (TPKer /r),
#            and every effect of the tree is in the package, compiled.
#   update   an update package (TPKer /u) after one text of "locale/strings.txt" changed holds that
#            file alone; the game, on its packages alone, shows the loading screen with the splash
#            picture, reaches the start menu with the changed title, an empty log; a truncated
#            update package ends start-up with one log line naming it, Storage unchanged.
#   ctrl-c   Ctrl-C at the start command (scripts/start-game.sh) ends the game it started, on the
#            display and on a virtual one of its own, and both copies when it started two, as their
#            Quit ends them: each writes the settings it holds (a changed one kept) to global.txt.
#   match    a local match put together and left through the menus with the display's mouse and
#            keyboard (X events from xdotool; with no window manager, keys go to the window under
#            the pointer): the start menu shows; the game settings page chooses nine-ball, then a
#            game type with another table ("wait" shows, the room reloads four frames later) and
#            nine-ball again; on the player page a profile is created in the pop-up (typed with two
#            trailing blanks, which are dropped), added with a computer player, and "play" starts
#            the match on the table with the two players in either order, the nine-ball statistics
#            current, a player aiming or the computer thinking. Then shots until each player has
#            made one: Ann (at this computer) holds S and pulls the mouse back to draw the cue (a
#            screenshot while aiming: the table, the cue ball, the balls, the cue drawn back) and
#            clicks to strike (the screen read while the balls roll must change); the computer
#            searches, animates its cue (a screenshot) and strikes. Every shot is judged from the
#            trace: the balls moved, the cue ball is on the table (in hand after a foul), and the
#            next state and turn follow the rules (a legal break or a pocketed ball keeps the turn,
#            a miss or a foul passes it). Escape, then the in-game menu's "quit" asks
#            "popup_query_quit", whose "yes" returns to the start menu with "resumegame" enabled;
#            "quit" there writes the settings, and the program ends with 0 (the trace's exit line
#            too) and an empty log. Controls are found by name in "all.ui" and its layered images
#            (ui-control.py), the world's state in the trace the program writes with POOL_TRACE
#            (Storage/trace.txt).
# Usage: smoke-test.sh POOL_EXE DATA_DIR CASE   (needs a display: the test runner provides Xvfb)
#        POOL_SMOKE_KEEP=1 keeps the work folder (the games' Storage, the match's trace) afterwards.
#        POOL_SMOKE_STALL (default 120) and POOL_SMOKE_LIMIT (default 1000): the seconds without
#        progress after which a wait gives up, and the case's own limit (see wait_trace).
set -euo pipefail
exe=$(realpath "$1")
data=$(realpath "$2")
case_name="$3"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
: "${TK_BUILD_DIR:=$(cd "$(dirname "$exe")/.." && pwd)}"
export TK_BUILD_DIR
# shellcheck source=../../../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"

work=$(mktemp -d "$TK_BUILD_DIR/pool-smoke.XXXXXX")
# Whatever still runs from the work folder (after a failure) is ended before it is removed.
end_leftovers() {
  local pid
  for pid in $(pgrep -f -- "$work/"); do
    kill -KILL "$pid" 2>/dev/null || true
  done
}
# S held when a case ends (a failure while the cue was drawn) is let go: on the shared display it
# would go on typing into the next case's window.
release_keys() {
  [ -z "${s_held_on:-}" ] || DISPLAY=$s_held_on xdotool keyup s 2>/dev/null || true
}
trap 'failure_report $?; release_keys; stop_recorder; end_leftovers; [ -n "${POOL_SMOKE_KEEP:-}" ] || rm -rf "$work"' EXIT

# Limits of the waits. A wait gives up when the program it waits on made no progress for
# `stall_limit` seconds (no new trace line; before its frames, no processor time) or when the case
# has run `case_limit` seconds, far above what a slow, loaded machine needs (CTest's TIMEOUT is
# higher still, so that the report below is printed). An input that the trace does not show taken
# `input_frames` frames later (and two seconds at least) is given again, at most `input_repeats`
# times.
stall_limit=${POOL_SMOKE_STALL:-120}
case_limit=${POOL_SMOKE_LIMIT:-1000}
input_frames=30
input_repeats=3
# For scripts that bound a loop of their own in seconds: the stall limit.
# shellcheck disable=SC2034
match_wait=$stall_limit
# What the case does now (the last input, or the wait), for the report of a failure.
step="start-up"
fail() {
  echo "FAIL: $* (step: $step)" >&2
  exit 1
}

# After a failure: the step, the last lines of every copy's trace and its frame counter, its
# standard error and error log, and the screenshots of the last seconds.
failure_report() { # exit status
  [ "$1" -eq 0 ] && return 0
  echo "---- failed at the step: $step, after ${SECONDS}s" >&2
  local trace dir name
  for trace in "$work"/*/Storage/trace.txt; do
    [ -f "$trace" ] || continue
    dir=${trace%/Storage/trace.txt}
    name=$(basename "$dir")
    echo "---- $name: the trace's last lines" >&2
    tail -n 8 "$trace" | tr -d '\r' >&2
    echo "---- $name: the last frame count: $(tail -n 1 "$dir/Storage/trace-frames.txt" 2>/dev/null | tr -d '\r');" \
      "the program $(running "$dir/Pool.exe" && echo "runs ($(program_ticks "$dir") ticks of processor time)" || echo "has ended")" >&2
    if running "$dir/Pool.exe"; then
      echo "---- $name: the program's threads (id, name, state, ticks, kernel wait), 3 s apart" >&2
      program_threads "$dir" >&2
    fi
    echo "---- $name: standard error's last lines" >&2
    tail -n 10 "$dir/stderr.txt" >&2 2>/dev/null || true
    echo "---- $name: the error log" >&2
    cat "$dir/Storage/errorlog.txt" >&2 2>/dev/null || true
    echo "---- $name: the player profiles" >&2
    cat "$dir/Storage/players.txt" >&2 2>/dev/null || true
    echo >&2
  done
  program_stacks
  keep_recording
}

# The stacks of the threads of every game still running (winedbg names the copy's folder in the
# head of each), which show where a game that stopped its frames waits.
program_stacks() {
  local pid
  pgrep -f -- "$work/.*/Pool.exe" >/dev/null || return 0
  for pid in $(timeout 60 winedbg --command "info proc" 2>/dev/null | awk '/Pool.exe/ { gsub("=", "", $1); print $1 }'); do
    echo "---- the threads' stacks of the game's process 0x$pid" >&2
    # "bt all" walks every process of the prefix: the game's threads only.
    timeout 120 winedbg --command "bt all" "0x$pid" 2>&1 | awk -v pid="$pid" '
      function bare(id) { sub(/^0+/, "", id); return tolower(id) }
      /^Backtracing for thread/ { show = bare($7) == bare(pid) }
      show && NF' | head -n 200 >&2 || true
  done
}

# Grabs the screen every two seconds while the case drives the game and keeps the last five grabs,
# which a failure keeps as pictures (the screen of its last seconds). Started once per case.
start_recorder() {
  [ -z "${recorder:-}" ] || return 0
  mkdir -p "$work/recorder"
  (
    trap - EXIT
    k=0
    while :; do
      xwd -root -silent >"$work/recorder/grab.part" 2>/dev/null && mv "$work/recorder/grab.part" "$work/recorder/$((k % 5)).xwd"
      k=$((k + 1))
      sleep 2
    done
  ) &
  recorder=$!
}

stop_recorder() {
  [ -n "${recorder:-}" ] || return 0
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  recorder=
}

keep_recording() {
  [ -d "$work/recorder" ] || return 0
  stop_recorder
  xwd -root -silent >"$work/recorder/now.xwd" 2>/dev/null || true
  local out="$TK_BUILD_DIR/pool-smoke-shots" grab k=0
  mkdir -p "$out"
  rm -f "$out/stall-$case_name-"*.png
  # shellcheck disable=SC2045 # the grabs' own names, oldest first
  for grab in $(ls -tr "$work/recorder/"*.xwd 2>/dev/null); do
    k=$((k + 1))
    xwdtopnm "$grab" 2>/dev/null | pnmtopng >"$out/stall-$case_name-$k.png" 2>/dev/null || true
  done
  echo "---- the screen of the last seconds, oldest first: $out/stall-$case_name-*.png ($k)" >&2
}

layout() { # folder: the game as it ships (Pool.exe, the packages the build made, a fresh Storage)
  bash "$root/scripts/layout-game.sh" "$1"
}

# A loose copy of one bundled data file, which overrides the packages' item of that name.
loose() { # folder name
  mkdir -p "$(dirname "$1/Media/$2")"
  cp "$data/Media/$2" "$1/Media/$2"
}

# The exit status of a traced run. On a loaded machine Wine may end the program's Unix process
# with SIGKILL (status 137) after the program has returned: then the trace's last line, written
# just before the return, gives the code.
traced_exit_status() { # status trace
  local last
  last=$(tail -n 1 "$2" 2>/dev/null | tr -d '\r')
  if [ "$1" -eq 137 ] && [[ "$last" =~ ^exit\ code=([0-9]+)$ ]]; then
    echo "(Wine killed the process after it had returned ${BASH_REMATCH[1]})" >&2
    echo "${BASH_REMATCH[1]}"
  else
    echo "$1"
  fi
}

# Runs the program in a folder in the unattended mode; its standard error goes to $1/stderr.txt.
run_pool() { # folder [VAR=value ...]
  local dir=$1
  shift
  mkdir -p "$dir/shots"
  set +e
  (cd "$work" && env POOL_SMOKE_DIR="$(winepath -w "$dir/shots" 2>/dev/null)" POOL_SMOKE_FRAMES=20 "$@" \
    timeout 600 wine "$dir/Pool.exe" </dev/null 2>"$dir/stderr.txt")
  rc=$?
  set -e
}

# How many pixels differ between two pictures of one size.
differing_pixels() { # a.ppm b.ppm
  pamarith -difference "$1" "$2" | pnmtoplainpnm | tail -n +4 | tr -s ' \n' '\n\n' | grep -v '^$' \
    | awk '{ if ($1 != 0) d = 1 } NR % 3 == 0 { n += d; d = 0 } END { print n + 0 }'
}

# How many colour bytes of a bitmap are not black.
coloured_bytes() { bmptopnm "$1" 2>/dev/null | tail -c +16 | tr -d '\000' | wc -c; }

# The processor time (clock ticks) of the programs started from a folder (Pool.exe and Wine's
# processes for it).
program_ticks() { # folder
  local pid ticks=0 stat
  for pid in $(pgrep -f -- "$1/Pool.exe"); do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    stat=${stat##*) }
    read -r -a stat <<<"$stat"
    ticks=$((ticks + ${stat[11]:-0} + ${stat[12]:-0}))
  done
  echo "$ticks"
}

# Waits until the program has written its client area, that is, presented its frames; gives up
# when it used no processor time for `stall_limit` s or the case limit has passed. The screen is
# recorded from then on (see start_recorder).
wait_for_frames() { # shots folder
  local dir ticks last=-1 since=$SECONDS seen=
  dir=$(dirname "$1")
  step="waiting for the frames of $(basename "$dir")"
  until [ -s "$1/window.txt" ]; do
    ticks=$(program_ticks "$dir")
    [ "$ticks" -eq 0 ] || seen=1
    [ -z "$seen" ] || running "$dir/Pool.exe" || [ -s "$1/window.txt" ] || fail "the program ended before its frames"
    [ "$ticks" = "$last" ] || { last=$ticks since=$SECONDS; }
    [ $((SECONDS - since)) -lt "$stall_limit" ] || fail "the program never reached its frames (no processor time for $stall_limit s)"
    [ "$SECONDS" -lt "$case_limit" ] || fail "the program never reached its frames (the case ran $case_limit s)"
    sleep 0.5
  done
  start_recorder
}

# Whether a program started from this path (or a command starting it) still runs.
# Each thread of the program, twice 3 s apart: its state (R runs or waits for a processor, S or D
# waits for something), its processor ticks and where in the kernel it waits. A stalled copy whose
# threads gain no ticks while in R was starved of processor time; one whose threads sleep waits
# for something.
program_threads() { # folder
  local pid task stat round rest
  for round in 1 2; do
    [ "$round" -eq 1 ] || sleep 3
    echo "  (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    for pid in $(pgrep -f -- "$1/Pool.exe"); do
      for task in /proc/"$pid"/task/*; do
        stat=$(cat "$task/stat" 2>/dev/null) || continue
        read -r -a rest <<<"${stat##*) }"
        printf '  %s %-16s %s %6d %s\n' "${task##*/}" "$(cat "$task/comm" 2>/dev/null)" "${rest[0]}" \
          $((${rest[11]:-0} + ${rest[12]:-0})) "$(cat "$task/wchan" 2>/dev/null)"
      done
    done
  done
}

running() { # path of Pool.exe
  pgrep -f -- "$1" >/dev/null
}

storage_listing() { # folder: every file of Storage but the error log, with its checksum
  (cd "$1/Storage" && find . -type f ! -name errorlog.txt -exec md5sum {} + | sort)
}

one_log_line() { # log file, pattern of the message
  [ -f "$1" ] || fail "no error log"
  cat "$1"
  [ "$(wc -l <"$1")" -eq 1 ] || fail "the error log does not hold exactly one line"
  grep -q "^## [0-9][0-9]/[0-9][0-9]/[0-9][0-9] # [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ## .* # $2" "$1" \
    || fail "unexpected log line"
  [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d " ")" = "0d0a" ] || fail "the log line does not end with CR LF"
}

# Runs the game in a folder holding a damaged package: start-up ends (non-zero exit) with one log
# line naming that package, and nothing else in Storage changes.
expect_package_refused() { # folder package-name what
  local before
  before=$(storage_listing "$1")
  run_pool "$1"
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "$3: exit $rc"
  one_log_line "$1/Storage/errorlog.txt" "Tk3D::JPackage: package '.*$2\\.tpk' is damaged"
  [ "$(storage_listing "$1")" = "$before" ] || fail "$3: Storage changed"
}

# Settings of a player: a bound action, Game values and a window of 640 x 480.
fixture_settings() { # file
  printf '%s\r\n' 'Controls {' '  0x3 "{6F1D2B61-D5A0-11CF-BFC7-444553540000}" 0x80001f04' '}' \
    'Game {' '  InvertY true' '  MusicVolume 0.25' '  Sensitivity 0.75' '  Volume 0.5' '}' \
    'Tk3D {' '  Video {' '    FullscreenMode 640 480 32' '    Windowed true' '  }' '}' >"$1"
}

# Settings of a match: the default keys (S pulls the cue, the left button strikes), the mouse not
# inverted, a window of 640 x 480.
match_settings() { # file
  printf '%s\r\n' 'Game {' '  MusicVolume 0.25' '  Sensitivity 0.75' '  Volume 0.5' '}' \
    'Tk3D {' '  Video {' '    FullscreenMode 640 480 32' '    Windowed true' '  }' '}' >"$1"
}

# Localised texts, a splash set of one green picture, and the settings above.
fixture() { # folder
  loose "$1" locale/settings.txt
  printf 'charset "ANSI"\n' >"$1/Media/locale/settings.txt"
  # The bundled texts stay (the menus show them); these replace the two start-up texts.
  loose "$1" locale/strings.txt
  printf 'windowTitle "Billard-Tisch"\nloadingText "Bitte warten"\nmenu { windowTitle "not this one" }\n' \
    >>"$1/Media/locale/strings.txt"
  mkdir -p "$1/Media/ui"
  ppmmake rgb:20/c0/40 320 240 | ppmtobmp >"$1/Media/ui/green.bmp" 2>/dev/null
  printf 'Default {\n  green.bmp\n}\nother { splash.bmp }\n' >"$1/Media/ui/splash_set.txt"
  fixture_settings "$1/Storage/global.txt"
}

# The red, green and blue bytes of one pixel of a bitmap.
pixel() { # bitmap x y
  bmptopnm "$1" 2>/dev/null | pamcut -left "$2" -top "$3" -width 1 -height 1 | pamtopnm | tail -c 3 | od -An -tu1 \
    | tr -s ' ' | sed 's/^ //'
}

# What the world's frame shows: the pixel counts of the sky (light, blue over red), the table's
# cloth (green well over red and blue), the room's walls and floor (brownish grey, red over blue),
# the cue's light wood (red a little over green, green well over blue), the hall's lamps (bright
# warm white, counted right of the start menu's panel), the cue ball's white (light, blue not far
# below red) and the balls' strong colours (red, yellow, blue).
world_frame_classes() { # bitmap
  local width
  width=$(bmptopnm "$1" 2>/dev/null | pnmtoplainpnm | awk 'NR == 2 { print $1 }')
  bmptopnm "$1" 2>/dev/null | pnmtoplainpnm | tail -n +4 | tr -s ' \n' '\n\n' | grep -v '^$' | awk -v w="$width" '
    { v[n % 3] = $1; n++
      if (n % 3 == 0) {
        r = v[0]; g = v[1]; b = v[2]; x = (n / 3 - 1) % w
        if (b > r && r > 150 && g > 150) sky++
        else if (g > r + 30 && g > b + 15) cloth++
        else if (r >= b && r > 40 && r - g < 8 && g - b < 10) room++
        if (x > w * 0.4 && r > 200 && g > 170 && b > 110 && r >= b) lamp++
        if (r > 60 && r * 100 < g * 140 && g * 100 > b * 125) cue++
        if (r > 200 && g > 200 && b > 200 && b + 25 >= r) white++
        if ((r > 150 && g < 90 && b < 90) || (r > 170 && g > 150 && b < 60) || (b > 150 && r < 90)) coloured++
      } }
    END { printf "%d %d %d %d %d %d %d\n", sky, cloth, room, cue, lamp, white, coloured }'
}

# The start menus' frame on the game's data shows the hall's lamps, the cloth and the room (each at
# least 50 pixels); the hall is enclosed (its sky shows only through windows) and the cue rests
# hidden there.
expect_world_frame() { # bitmap
  local sky cloth room cue lamp white coloured
  read -r sky cloth room cue lamp white coloured < <(world_frame_classes "$1")
  echo "world frame: lamps $lamp, sky $sky, cloth $cloth, room $room, cue $cue pixels"
  [ "$lamp" -ge 50 ] || fail "the frame shows no lamps"
  [ "$cloth" -ge 50 ] || fail "the frame shows no table cloth"
  [ "$room" -ge 50 ] || fail "the frame shows no room"
}

# The start menu over the world: the wooden plates of its buttons (the colour of their middle rows,
# data/generator/MenuImages.h) in the column on the left, and none right of it. Prints the count.
expect_start_menu() { # bitmap
  local counts
  counts=$(bmptopnm "$1" 2>/dev/null | pnmtoplainpnm | awk '
    NR == 2 { width = $1 } NR <= 3 { next }
    { for (i = 1; i <= NF; i++) { v[n % 3] = $i; n++
        if (n % 3 == 0) {
          x = ((n / 3) - 1) % width
          r = v[0] - 122; g = v[1] - 75; b = v[2] - 38
          if (r * r <= 144 && g * g <= 144 && b * b <= 144) { if (x < width * 0.36) left++; else right++ }
        } } }
    END { printf "%d %d\n", left, right }')
  local left right
  read -r left right <<<"$counts"
  echo "start menu: $left button pixels in the menu's column, $right right of it"
  [ "$left" -ge 2000 ] || fail "the frame shows no start menu"
  [ "$right" -le 200 ] || fail "button plates right of the menu's column"
}

has_line() { # file line
  tr -d '\r' <"$1" | grep -qxF -- "$2" || { cat "$1"; fail "$1 lacks the line: $2"; }
}

# Closes a run held with POOL_SMOKE_HOLD (the file "close" in its shots folder) and expects exit 0.
close_held_run() { # shots-folder pid
  touch "$1/close"
  set +e
  wait "$2"
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || fail "Pool.exe exited with $rc"
}

case_window() {
  local dir="$work/game" shots="$work/game/shots"
  layout "$dir"
  fixture "$dir"
  local settings_before
  settings_before=$(md5sum <"$dir/Storage/global.txt")
  mkdir -p "$shots"
  # The trace's frame counter tells when a few more frames have been presented.
  match_dir=$dir
  set +e
  (cd "$work" && POOL_SMOKE_DIR=$(winepath -w "$shots" 2>/dev/null) POOL_SMOKE_FRAMES=20 POOL_SMOKE_HOLD=1 POOL_TRACE=1 \
    exec wine "$dir/Pool.exe" </dev/null) &
  local pool=$!
  set -e
  wait_for_frames "$shots"
  wait_frames 3
  xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 >"$work/screen.ppm"
  touch "$shots/close"
  wait_program_end "$pool"
  [ "$rc" -eq 0 ] || fail "Pool.exe exited with $rc"
  for shot in loading frame; do
    [ "$(head -c 2 "$shots/$shot.bmp")" = "BM" ] || fail "no $shot.bmp"
    bmptopnm "$shots/$shot.bmp" 2>/dev/null >"$work/$shot.ppm"
  done
  if [ -s "$dir/Storage/errorlog.txt" ]; then
    cat "$dir/Storage/errorlog.txt" >&2
    fail "the error log is not empty"
  fi
  [ "$(cat "$shots/title.txt")" = "Billard-Tisch" ] || fail "the window's title is '$(cat "$shots/title.txt")'"
  local left top width height
  read -r left top width height < <(tr -d '\r' <"$shots/window.txt")
  [ "$width" -eq 640 ] || fail "the window is $width pixels wide, not the 640 of the settings"
  local centre
  centre=$(pixel "$shots/loading.bmp" $((width / 2)) $((height / 2)))
  [ "$centre" = "32 192 64" ] || fail "the loading screen's centre is $centre, not the set's green picture"
  has_line "$shots/settings.txt" '  0x3 "{6F1D2B61-D5A0-11CF-BFC7-444553540000}" 0x80001f04'
  has_line "$shots/settings.txt" '  InvertY true'
  has_line "$shots/settings.txt" '  MusicVolume 0.25'
  has_line "$shots/settings.txt" '  Sensitivity 0.75'
  has_line "$shots/settings.txt" '  Volume 0.5'
  has_line "$shots/settings.txt" '    FullScreenMode 640 480 32'
  has_line "$shots/settings.txt" '    Windowed true'
  [ "$(md5sum <"$dir/Storage/global.txt")" = "$settings_before" ] || fail "global.txt changed"
  echo "title, splash picture and settings as the fixture gives them"
  pamcut -left "$left" -top "$top" -width "$width" -height "$height" "$work/screen.ppm" >"$work/window.ppm"
  local out="$TK_BUILD_DIR/pool-smoke-shots"
  mkdir -p "$out"
  cp "$shots/"*.bmp "$out/"
  pnmtopng "$work/screen.ppm" >"$out/screen.png"
  echo "screenshots: $out (screen.png: the screen while the program ran)"
  cmp -s "$work/window.ppm" "$work/loading.ppm" && fail "the window still shows the loading screen"
  # Frames go on while the program is held (the smoke drifts, the stars twinkle): the window shows
  # the presented frame but for at most one pixel in a hundred.
  local changed
  changed=$(differing_pixels "$work/window.ppm" "$work/frame.ppm") || fail "the window and the presented frame differ in size"
  echo "the window differs from the presented frame in $changed pixels"
  [ "$changed" -le $((width * height / 100)) ] || fail "the window does not show the presented frame"
  echo "the window shows the presented frame"
  # The world is the program's root scene: its frame shows the hall, its lamps and the table, and
  # the start menu over them.
  expect_world_frame "$shots/frame.bmp"
  expect_start_menu "$shots/frame.bmp"
}

# Start-up on a fresh installation's settings (a window of 800 x 600), as a player sees it: screenshots
# of the screen, one after another from the start until the program has presented its frames,
# show in the window's client area the loading picture and then the start menu, with no black
# picture between them; the client area is the size the settings give.
case_startup() {
  local dir="$work/startup" shots="$work/startup/shots" caps="$work/startup/caps"
  layout "$dir"
  mkdir -p "$shots" "$caps"
  set +e
  (cd "$work" && POOL_SMOKE_DIR=$(winepath -w "$shots" 2>/dev/null) POOL_SMOKE_FRAMES=20 POOL_SMOKE_HOLD=1 \
    exec timeout 120 wine "$dir/Pool.exe" </dev/null) &
  local pool=$!
  set -e
  local n=0
  while [ ! -s "$shots/window.txt" ]; do
    kill -0 "$pool" 2>/dev/null || fail "the program ended before it presented its frames"
    # A grab fails (BadWindow) when a window goes while it is read, as the loading window does: that
    # grab is dropped.
    xwd -root -silent >"$caps/$(printf %05d "$n").xwd" 2>/dev/null || rm -f "$caps/$(printf %05d "$n").xwd"
    n=$((n + 1))
  done
  local try # the frames, presented
  for try in 1 2 3 4 5; do xwd -root -silent >"$caps/$(printf %05d "$n").xwd" 2>/dev/null && break; done
  close_held_run "$shots" "$pool"
  local left top width height
  read -r left top width height < <(tr -d '\r' <"$shots/window.txt")
  [ "$width" -eq 800 ] && [ "$height" -eq 600 ] \
    || fail "the client area is $width x $height, not the settings' 800 x 600"
  echo "the client area is the settings' 800 x 600"
  bmptopnm "$shots/loading.bmp" 2>/dev/null >"$work/loading.ppm"
  # Each screenshot's client area: the loading picture (but for a few pixels), all black, or another
  # picture (the frames).
  local seen="" cap area kind
  for cap in "$caps"/*.xwd; do
    area="$work/area.ppm"
    xwdtopnm "$cap" 2>/dev/null | pamcut -left "$left" -top "$top" -width "$width" -height "$height" >"$area" \
      2>/dev/null || continue # the window is not there yet
    if [ "$(pamsumm -max -brief "$area")" -eq 0 ]; then
      kind=black
    elif [ "$(differing_pixels "$area" "$work/loading.ppm")" -le $((width * height / 100)) ]; then
      kind=loading
    else
      kind=frame
    fi
    [ "${seen##* }" = "$kind" ] || seen="$seen $kind"
  done
  echo "the window showed, in turn:$seen"
  [[ "$seen" == *loading* ]] || fail "the loading picture never showed"
  [[ "$seen" == *frame ]] || fail "the window does not end on the frames"
  local after=${seen#* loading}
  [[ "$after" != *black* ]] || fail "the window turned black between the loading picture and the start menu"
  pnmtopng "$area" >"$TK_BUILD_DIR/pool-smoke-startup.png"
  expect_start_menu "$shots/frame.bmp"
}

case_errors() {
  # No splash description: no package, only the locale files.
  layout "$work/nosplash"
  rm "$work/nosplash/"data*.tpk
  loose "$work/nosplash" locale/settings.txt
  loose "$work/nosplash" locale/strings.txt
  run_pool "$work/nosplash"
  [ "$rc" -ne 0 ] || fail "a missing splash description exited with 0"
  [ "$rc" -ne 124 ] || fail "a missing splash description did not end"
  one_log_line "$work/nosplash/Storage/errorlog.txt" 'Can not open resource file "ui/splash.txt"'

  # A splash picture whose header promises 60000 x 60000 pixels in a file of 70 KB.
  layout "$work/lying"
  loose "$work/lying" ui/splash.bmp
  printf '\x60\xea\x00\x00\x60\xea\x00\x00' | dd of="$work/lying/Media/ui/splash.bmp" bs=1 seek=18 conv=notrunc 2>/dev/null
  run_pool "$work/lying"
  [ "$rc" -eq 0 ] || fail "a splash picture whose header lies: exit $rc"
  [ ! -s "$work/lying/Storage/errorlog.txt" ] || { cat "$work/lying/Storage/errorlog.txt" >&2; fail "a splash picture whose header lies was logged"; }
  [ "$(coloured_bytes "$work/lying/shots/loading.bmp")" -lt 50000 ] || fail "the lying picture was drawn"

  # One damaged package between two good (empty) ones.
  layout "$work/package"
  printf '\x00\x00\x00\x00\x20\x00\x00\x00' >"$work/package/data0001.tpk" # no entries
  head -c 24 /dev/zero >>"$work/package/data0001.tpk"
  cp "$work/package/data0001.tpk" "$work/package/data0003.tpk"
  echo "not a package" >"$work/package/data0002.tpk"
  expect_package_refused "$work/package" data0002 "a damaged package"

  # A file where the Storage folder belongs.
  layout "$work/nostorage"
  rm -rf "$work/nostorage/Storage"
  echo "settings" >"$work/nostorage/Storage"
  run_pool "$work/nostorage"
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "Storage as a file: exit $rc"
  grep -a "Storage is not a folder" "$work/nostorage/stderr.txt" || fail "Storage as a file was not reported"
  [ "$(cat "$work/nostorage/Storage")" = "settings" ] || fail "the file named Storage changed"

  # Syntax errors in the texts and in the settings, with a line already in the log.
  local name broken
  for name in strings global; do
    broken="$work/syntax-$name"
    layout "$broken"
    mkdir -p "$broken/Media/locale"
    fixture_settings "$broken/Storage/global.txt"
    if [ "$name" = strings ]; then
      printf 'windowTitle "Pool"\n{ loadingText "x" }\n' >"$broken/Media/locale/strings.txt"
    else
      printf 'Game {\r\n  InvertY true\r\n  DebugStats true\r\n}\r\n' >"$broken/Storage/global.txt"
    fi
    printf '## 01/01/26 # 00:00:00 ## earlier # line\r\n' >"$broken/Storage/errorlog.txt"
    before=$(md5sum <"$broken/Storage/global.txt")
    run_pool "$broken"
    [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "a syntax error in $name: exit $rc"
    head -n 1 "$broken/Storage/errorlog.txt" | grep -q "^## 01/01/26 # 00:00:00 ## earlier # line" \
      || fail "the earlier log line was lost"
    tail -n +2 "$broken/Storage/errorlog.txt" >"$broken/new-lines.txt"
    if [ "$name" = strings ]; then
      one_log_line "$broken/new-lines.txt" 'File ".*strings.txt", line 2, column 2 - Opening section while data is expected'
    else
      one_log_line "$broken/new-lines.txt" 'File ".*global.txt", line 3, .* - Attempt to leave section before all data is read'
    fi
    [ "$(md5sum <"$broken/Storage/global.txt")" = "$before" ] || fail "global.txt changed"
  done
  echo "start-up faults reported"
}

# Starts the game with the start command in a session of its own, as a terminal runs it, and
# presses Ctrl-C there once its frames run. With "second", a second copy starts beside the first
# in a folder of its own (the run command's --second).
ctrl_c() { # folder [unset-display | second]
  local dir=$1 shots="$1/shots" folders=("$1") folder
  layout "$dir"
  if [ "${2:-}" = second ]; then
    layout "$dir-2"
    folders+=("$dir-2")
  fi
  mkdir -p "$shots"
  # What the player changed: here, in the settings file the game starts from (synchronised
  # presenting, VSyncType 0). The game, closed as its Quit closes it, writes the settings it holds.
  for folder in "${folders[@]}"; do
    sed -i 's/VSyncType 1/VSyncType 0/' "$folder/Storage/global.txt"
  done
  (
    [ "${2:-}" = unset-display ] && unset DISPLAY
    export POOL_SMOKE_DIR
    POOL_SMOKE_DIR=$(winepath -w "$shots" 2>/dev/null)
    POOL_SMOKE_FRAMES=20 POOL_SMOKE_HOLD=1 setsid env --default-signal=INT \
      bash -c 'echo $$ >"$1/start.pid"; exec bash "$2/scripts/start-game.sh" "${@:3}"' _ "$dir" "$root" "${folders[@]}" \
      </dev/null >"$dir/start.log" 2>&1 &
  )
  wait_for_frames "$shots"
  for folder in "${folders[@]}"; do
    running "$folder/Pool.exe" || fail "the game in $folder does not run"
  done
  local script
  script=$(cat "$dir/start.pid")
  kill -INT -- "-$script"
  local since=$SECONDS
  while kill -0 "$script" 2>/dev/null && [ $((SECONDS - since)) -lt "$stall_limit" ]; do
    sleep 0.1
  done
  cat "$dir/start.log"
  ! kill -0 "$script" 2>/dev/null || fail "the start command did not end on Ctrl-C"
  for folder in "${folders[@]}"; do
    ! running "$folder/Pool.exe" || fail "Ctrl-C left the game in $folder running"
    has_line "$folder/Storage/global.txt" '    VSyncType 0'
    cmp -s <(tr -d '\r' <"$folder/Storage/global.txt") <(tr -d '\r' <"$shots/settings.txt") \
      || fail "after Ctrl-C, $folder/Storage/global.txt is not the settings the game held"
  done
}

case_ctrl_c() {
  # On the display, two copies (as the run command's --second starts them).
  ctrl_c "$work/display" second
  ctrl_c "$work/virtual" unset-display
  echo "Ctrl-C ends the game on both displays, two copies at once on the first, and keeps the settings"
}

# The items of a package, one line each: name, size and the first four bytes in hex.
package_items() { # package
  perl -e '
    open(my $f, "<:raw", $ARGV[0]) or die "cannot open $ARGV[0]\n";
    local $/;
    my $b = <$f>;
    die "no header\n" if length($b) < 32;
    my ($count, $dir) = unpack("VV", $b);
    die "the directory lies outside the file\n" if $dir + 20 * $count > length($b);
    my %records;
    for my $i (0 .. $count - 1) {
      my ($id, $offset, $size) = unpack("l<Vl<", substr($b, $dir + 20 * $i, 12));
      $records{$id} = [$offset, $size];
    }
    my ($offset, $size) = @{$records{0} // die "no name table\n"};
    die "the name table lies outside the file\n" if $offset + $size > length($b);
    my $table = substr($b, $offset, $size);
    my $at = 0;
    while ($at + 4 <= length($table)) {
      my $id = unpack("V", substr($table, $at, 4));
      last if $id == 0;
      my $end = index($table, "\0", $at + 4);
      die "a name without its end\n" if $end < 0;
      my $name = substr($table, $at + 4, $end - $at - 4);
      $at = ($end + 4) & ~3;
      my ($itemOffset, $itemSize) = @{$records{$id} // [0, -1]};
      die "item $name lies outside the file\n" if $itemSize > 0 && $itemOffset + $itemSize > length($b);
      printf "%s\t%d\t%s\n", $name, $itemSize, $itemSize >= 4 ? unpack("H8", substr($b, $itemOffset, 4)) : "";
    }' "$1" || fail "cannot read the package $1"
}

# Runs TPKer under Wine in a folder; its console output goes to $work/tpker.txt.
tpker() { # folder arguments...
  local dir=$1
  shift
  (cd "$dir" && wine "$TK_BUILD_DIR/bin/TPKer.exe" "$@") </dev/null >"$work/tpker.txt" 2>&1 \
    || { cat "$work/tpker.txt"; fail "TPKer $* failed"; }
  tr -d '\r' <"$work/tpker.txt" | grep -qx 'Done\.' || { cat "$work/tpker.txt"; fail "TPKer $* did not finish"; }
}

# The data tree the build packed (data/pack.sh), as a Windows path.
data_tree() {
  local tree="$TK_BUILD_DIR/DataTree"
  [ -d "$tree/locale" ] || fail "no data tree in $tree (build the target pool_package)"
  echo "Z:${tree//\//\\}"
}

case_package() {
  local dir="$work/game" tree
  tree=$(data_tree)
  layout "$dir"
  [ "$(cd "$dir" && LC_ALL=C ls | tr '\n' ' ')" = "Pool.exe Storage data0000.tpk " ] \
    || fail "the laid-out folder holds: $(ls "$dir")"
  # Every file a scene names is in the tree.
  tpker "$work" /r -s references.txt "$tree"
  tr -d '\r' <"$work/references.txt" >"$work/references.unix.txt"
  grep -q '\.scn ->$' "$work/references.unix.txt" || fail "the report names no scene"
  if grep -B3 -- '    - UNSOLVED!' "$work/references.unix.txt"; then
    fail "scenes name files the data tree lacks"
  fi
  echo "$(grep -c '\.scn ->$' "$work/references.unix.txt") scenes, every file they name is there"
  # Every effect of the tree is in the package, compiled.
  package_items "$dir/data0000.tpk" >"$work/items.txt"
  local expected packed
  expected=$(cd "$TK_BUILD_DIR/DataTree" && find . -type f -name '*.fx' | sed 's|^\./||; s|/|\\|g' | LC_ALL=C sort)
  packed=$(awk -F '\t' 'tolower($1) ~ /\.fx$/ { print $1 }' "$work/items.txt" | LC_ALL=C sort)
  [ -n "$expected" ] || fail "the data tree holds no effect"
  [ "$expected" = "$packed" ] || fail "the package's effects ($(echo $packed)) are not the tree's ($(echo $expected))"
  if awk -F '\t' 'tolower($1) ~ /\.fx$/ && $3 != "544b4658"' "$work/items.txt" | grep .; then
    fail "effects stored uncompiled"
  fi
  echo "$(echo "$packed" | wc -l) effects, all compiled"
}

# What a shot of the loading screen shows at its centre, against the same place of the bundled
# splash picture scaled to the window: within a few steps of each colour.
expect_splash_picture() { # loading.bmp width height
  local shown expected
  shown=$(pixel "$1" $(($2 / 2)) $(($3 / 2)))
  expected=$(bmptopnm "$data/Media/ui/splash.bmp" 2>/dev/null | pamscale -xsize "$2" -ysize "$3" \
    | pamcut -left $(($2 / 2)) -top $(($3 / 2)) -width 1 -height 1 | pamtopnm | tail -c 3 | od -An -tu1 | tr -s ' ' | sed 's/^ //')
  echo "loading screen centre: $shown (the splash picture: $expected)"
  echo "$shown $expected" | awk '{ for (i = 1; i <= 3; i++) { d = $i - $(i + 3); if (d > 24 || d < -24) exit 1 } }' \
    || fail "the loading screen does not show the splash picture"
}

keep_shots() { # shots folder, prefix
  local out="$TK_BUILD_DIR/pool-smoke-shots" shot
  mkdir -p "$out"
  for shot in "$1"/*.bmp; do
    bmptopnm "$shot" 2>/dev/null | pnmtopng >"$out/$2-$(basename "$shot" .bmp).png"
  done
}

case_update() {
  local dir="$work/update" tree="$work/tree"
  layout "$dir"
  # One text changed in a copy of the tree (times kept): the update package holds that file alone.
  cp -a "$TK_BUILD_DIR/DataTree" "$tree"
  data_tree >/dev/null
  local strings="$tree/locale/strings.txt" stamp
  stamp=$(stat -c %Y "$strings")
  sed -i 's/^windowTitle .*/windowTitle "Pool, updated"/' "$strings"
  grep -q '^windowTitle "Pool, updated"' "$strings" || fail "no windowTitle line in strings.txt"
  touch -d "@$((stamp + 60))" "$strings"
  tpker "$dir" /u -s 'data????.tpk' "Z:${tree//\//\\}"
  [ -f "$dir/data0001.tpk" ] || fail "TPKer /u wrote no data0001.tpk"
  local items
  items=$(package_items "$dir/data0001.tpk" | cut -f1)
  [ "$items" = 'locale\strings.txt' ] || fail "data0001.tpk holds: $(echo $items)"
  cp "$dir/data0001.tpk" "$work/data0001.tpk"

  # The game on its packages alone: the loading screen with the splash picture, the start menu,
  # the changed title, an empty log.
  run_pool "$dir"
  [ "$rc" -eq 0 ] || { cat "$dir/Storage/errorlog.txt" "$dir/stderr.txt" >&2; fail "Pool.exe exited with $rc"; }
  if [ -s "$dir/Storage/errorlog.txt" ]; then
    cat "$dir/Storage/errorlog.txt" >&2
    fail "the error log is not empty"
  fi
  keep_shots "$dir/shots" packages
  [ "$(cat "$dir/shots/title.txt")" = "Pool, updated" ] || fail "the window's title is '$(cat "$dir/shots/title.txt")'"
  echo "the window's title is the update package's"
  local left top width height
  read -r left top width height < <(tr -d '\r' <"$dir/shots/window.txt")
  expect_splash_picture "$dir/shots/loading.bmp" "$width" "$height"
  expect_world_frame "$dir/shots/frame.bmp"
  expect_start_menu "$dir/shots/frame.bmp"

  # A truncated update package ends start-up with one line naming it; Storage stays as it was.
  layout "$work/truncated"
  head -c $(($(stat -c %s "$work/data0001.tpk") / 2)) "$work/data0001.tpk" >"$work/truncated/data0001.tpk"
  expect_package_refused "$work/truncated" data0001 "a truncated update package"
  echo "a truncated update package is reported"
}

# ---- The match case: the program driven through its menus ----------------------------------------

# The controls the case clicks and where they lie, "PAGE/CONTROL left top right bottom width
# height" in document pixels, read from the description and its layered images at the start.
match_controls=(startmenu_background/newgame startmenu_background/quit common_game_settings/9ball
  common_game_settings/billiard common_game_settings/next common_game_players/new popup_player_edit/ok
  common_game_players/table0_line_0 common_game_players/table1_line_0 common_game_players/add
  common_game_players/play ingamemenu_background/quit popup_query_quit/yes)
read_control_boxes() { # ui folder: the description and the images the package was made of
  local python=python3
  [ -x /usr/bin/python3 ] && python=/usr/bin/python3 # not a version manager's slow shim
  [ -f "$1/all.ui" ] || fail "no all.ui in $1"
  control_boxes=$("$python" "$root/game/main/tests/ui-control.py" "$1/all.ui" "$1" "${match_controls[@]}") ||
    fail "the controls were not found"
}

# The rectangle of a page's control on the screen, "left top right bottom": the document's pixels
# stretched over the client area.
control_box() { # page control
  local name l t r b w h
  read -r name l t r b w h < <(grep -F -- "$1/$2 " <<<"$control_boxes")
  [ -n "$name" ] || fail "the control $1/$2 was not looked up"
  echo $((win_left + l * win_width / w)) $((win_top + t * win_height / h)) \
    $((win_left + r * win_width / w)) $((win_top + b * win_height / h))
}

# The last trace line the program wrote (without the CR that ends it), and the value of one of its
# fields.
last_trace() { { tail -n 40 "$match_dir/Storage/trace.txt" 2>/dev/null | grep -a '^trace ' || true; } | tail -n 1 | tr -d '\r'; }
field() { # line name
  local word
  for word in $1; do
    [[ "$word" != "$2="* ]] || { echo "${word#*=}"; return 0; }
  done
}
trace_count() { grep -ac '^trace ' "$match_dir/Storage/trace.txt" || true; }

# The last frame count the program presented (its frame counter, written once a second; 0 before).
frame_now() {
  local line
  line=$(tail -n 1 "$match_dir/Storage/trace-frames.txt" 2>/dev/null | tr -d '\r')
  [[ "$line" =~ ^frame=([0-9]+)$ ]] && echo "${BASH_REMATCH[1]}" || echo 0
}

# Waits until the program has presented n more frames.
wait_frames() { # n
  local until=$(($(frame_now) + $1))
  progress_start frames
  while [ "$(frame_now)" -lt "$until" ]; do
    running "$match_dir/Pool.exe" || fail "the program ended"
    check_progress "$1 more frames" frames
    sleep 0.1
  done
}

# ---- Progress: a wait lasts while the game makes progress ----------------------------------------

# What shows progress: the lines of every copy's trace (all copies play one game), with "frames"
# the current copy's frame count too (while balls roll, the trace's summary may stay the same).
progress_token() { # [frames]
  local lines
  lines=$(cat "$work"/*/Storage/trace.txt 2>/dev/null | wc -l)
  echo "$lines${1:+ $(frame_now)}"
}
progress_start() { # [frames]
  progress_mark=$(progress_token "$@")
  progress_at=$SECONDS
}
# Fails when the mark has not changed for `stall_limit` s, or when the case limit has passed.
check_progress() { # what the wait waits for, [frames]
  local token
  token=$(progress_token "${@:2}")
  if [ "$token" != "$progress_mark" ]; then
    progress_mark=$token
    progress_at=$SECONDS
  fi
  [ $((SECONDS - progress_at)) -lt "$stall_limit" ] || fail "the program did not reach: $1 (no progress for $stall_limit s)"
  [ "$SECONDS" -lt "$case_limit" ] || fail "the program did not reach: $1 (the case ran $case_limit s)"
}

# ---- Inputs: each confirmed by the trace, given again when the game did not take it ---------------

# The inputs given since a wait last saw the game take one (commands that give them again), the
# copy they went to, the trace line before them (without its frame), whether they toggle, and the
# trace's length, frame count and time at the last.
pending=()
pending_dir=
pending_line=
pending_toggle=
pending_lines=0
pending_frame=0
pending_time=0
pending_repeats=0

# How many lines the current copy's trace holds.
trace_length() { { wc -l <"$match_dir/Storage/trace.txt"; } 2>/dev/null || echo 0; }

# The summary of a trace line: the line without its frame number.
# A trace line without its frame number and the cue's draw and direction, which move without any
# input (the computer's cue, the game's aim at each new turn's ball, the pointer): an input taken
# shows in the rest.
summary() {
  local s="${1#trace frame=* } " name rest
  for name in cue yaw; do
    if [[ "$s" == *" $name="* ]]; then
      rest=${s#* "$name"=}
      s="${s%% "$name"=*} ${rest#* }"
    fi
  done
  echo "${s% }"
}

# Gives an input (a command) that the next wait confirms: the wait gives it again (after the
# inputs since the last confirmed one) while the trace shows nothing of it (see repeat_pending).
give_input() { # command...
  if [ -z "${replaying:-}" ]; then
    if [ "${#pending[@]}" -eq 0 ] || [ "$pending_dir" != "$match_dir" ]; then
      pending=()
      pending_dir=$match_dir
      pending_line=$(summary "$(last_trace)")
      pending_toggle=
      pending_repeats=0
    fi
    pending+=("$*")
  fi
  pending_lines=$(trace_length)
  "$@"
  pending_frame=$(frame_now)
  pending_time=$SECONDS
}

# An input that toggles (Escape and the in-game menu): given again also when the trace shows the
# game took it twice (the line is back where it was).
give_toggle() { # command...
  give_input "$@"
  pending_toggle=1
}

# The game took the inputs: they are not given again.
inputs_taken() { pending=(); }

# Gives the pending inputs again when the trace is back where it was before them and shows
# nothing new for `input_frames` frames (no new line: X dropped the input, or the game was not
# ready). New lines start that count again: on a slow machine the lines of an earlier input (a
# button pressed and let go, modal=NAME then modal=-) may come after a later one was given. A
# toggle that the game took twice (an Escape taken late and then its repeat) leaves the line where
# it was, and is given again. Each repeat goes to the log, "repeat: STEP: INPUTS".
repeat_pending() { # trace line now, what the wait waits for
  [ "${#pending[@]}" -gt 0 ] && [ "$pending_dir" = "$match_dir" ] || return 0
  [ "$pending_repeats" -lt "$input_repeats" ] || return 0
  [ "$(summary "$1")" = "$pending_line" ] || return 0
  if [ "$(trace_length)" -ne "$pending_lines" ] && [ -z "$pending_toggle" ]; then
    pending_lines=$(trace_length)
    pending_frame=$(frame_now)
    pending_time=$SECONDS
    return 0
  fi
  local frames=$(($(frame_now) - pending_frame)) input
  [ "$frames" -ge "$input_frames" ] && [ $((SECONDS - pending_time)) -ge 2 ] || return 0
  pending_repeats=$((pending_repeats + 1))
  echo "repeat: $step: $(printf '%s; ' "${pending[@]}")(the trace unchanged $frames frames and $((SECONDS - pending_time)) s later, waiting for: $2)"
  replaying=1
  pending_lines=$(trace_length)
  for input in "${pending[@]}"; do
    $input
  done
  replaying=
  pending_frame=$(frame_now)
  pending_time=$SECONDS
}

# Whether a trace line matches every "name=regex" given.
trace_matches() { # line name=regex ...
  local line=$1 cond
  shift
  for cond; do
    [[ "$(field "$line" "${cond%%=*}")" =~ ^(${cond#*=})$ ]] || return 1
  done
}

# Waits until the last trace line matches every "name=regex" given, giving the inputs since the
# last wait again while the game shows it did not take them; fails when the game made no progress
# for `stall_limit` s (no new trace line) or the case limit has passed.
wait_trace() { # name=regex ...
  local line
  progress_start
  while :; do
    line=$(last_trace)
    if trace_matches "$line" "$@"; then
      inputs_taken
      return 0
    fi
    running "$match_dir/Pool.exe" || { trace_matches "$(last_trace)" "$@" && return 0; fail "the program ended before it reached: $*"; }
    repeat_pending "$line" "$*"
    check_progress "$*"
    sleep 0.2
  done
}

# The pointer to a point and a click there: pressed and released over a few frames.
click_at() { # x y
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
  sleep 0.2
}

# Clicks a control at its centre; the next wait confirms it (see give_input).
click() { # page control
  local l t r b
  read -r l t r b < <(control_box "$1" "$2")
  step="click $1 / $2"
  echo "[${SECONDS}s] click $1 / $2 at $(((l + r) / 2)),$(((t + b) / 2))"
  give_input click_at $(((l + r) / 2)) $(((t + b) / 2))
}

# Escape in the window in front (under the pointer) until its in-game menu shows. An Escape taken
# late and then repeated toggles the menu twice; the wait then gives it again.
press_escape() {
  step="Escape for the in-game menu"
  give_toggle xdotool key Escape
  wait_trace paused=1 pages='.*page_ingame_menu.*'
}

# The screen now, kept as it is (fast: the conversions follow in keep_grab).
grab_screen() { # name
  # The X server may refuse one read of the screen while another program maps a window: try again.
  local try
  for try in 1 2 3; do
    xwd -root -silent >"$work/$1.xwd" 2>"$work/xwd.txt" && break
    [ "$try" -lt 3 ] || { cat "$work/xwd.txt" >&2; fail "cannot read the screen"; }
    sleep 0.3
  done
}

# The screen's client area now, as a PPM picture ($work/NAME.ppm, .bmp) and a PNG among the shots.
screenshot() { # name
  grab_screen "$1"
  keep_grab "$1"
}

keep_grab() { # name
  xwdtopnm "$work/$1.xwd" 2>/dev/null | pamdepth 255 |
    pamcut -left "$win_left" -top "$win_top" -width "$win_width" -height "$win_height" >"$work/$1.ppm"
  mkdir -p "$TK_BUILD_DIR/pool-smoke-shots"
  pnmtopng "$work/$1.ppm" >"$TK_BUILD_DIR/pool-smoke-shots/match-$1.png"
  ppmtobmp "$work/$1.ppm" >"$work/$1.bmp" 2>/dev/null
}

# Waits until the current copy's program has ended (after its "quit", which is given again while
# the trace shows the game did not take it) and reaps it; its exit status in `rc` (the trace's exit
# line read after a SIGKILL from Wine).
wait_program_end() { # pid
  step="waiting for $(basename "$match_dir") to end"
  progress_start
  while running "$match_dir/Pool.exe"; do
    repeat_pending "$(last_trace)" "the program to end"
    check_progress "its end"
    sleep 0.2
  done
  inputs_taken
  set +e
  wait "$1"
  rc=$(traced_exit_status $? "$match_dir/Storage/trace.txt")
  set -e
}

# ---- Shots: the local player's through the display's keyboard and mouse, the computer's -----------

# The trace line of one kind ("strike" or "shot") for shot n, once written; empty before.
shot_trace() { # kind n
  { grep -a -m1 "^$1 frame=[0-9]* n=$2 " "$match_dir/Storage/trace.txt" 2>/dev/null || true; } | tr -d '\r'
}

# The first summary line written after the line of one kind for shot n: the world as it left the
# frame of that strike or shot.
trace_after() { # kind n
  awk -v kind="$1" -v n="$2" '{ sub(/\r$/, "") }
    $1 == kind && $3 == "n=" n { found = 1; next }
    found == 1 && $1 == "trace" { print; found = 2 }' "$match_dir/Storage/trace.txt"
}

# Waits for that line, left in `shot_line`. Frames count as progress here: the balls roll on, and
# the computer thinks, without a new trace line.
wait_shot_trace() { # kind n
  step="waiting for the $1 line of shot $2"
  shot_line=
  progress_start frames
  while :; do
    shot_line=$(shot_trace "$1" "$2")
    [ -n "$shot_line" ] && return 0
    running "$match_dir/Pool.exe" || fail "the program ended without the $1 line of shot $2"
    check_progress "the $1 line of shot $2" frames
    sleep 0.2
  done
}

# The balls of a strike or shot line, "id in-play x y z" one a line, in id order.
shot_balls() { # line
  tr ' ' '\n' <<<"$1" | grep -E '^[0-9]+:[01]:' | tr ':,' '  '
}

# Whether two offsets of the cue lie within 0.02 of each other.
near_offset() { # a b
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.02 && b - a <= 0.02) }'
}

# Waits until the trace line's field differs from a value, or until `frames` frames and a second
# have passed; returns 1 in the second case.
wait_change() { # field value frames
  local from t0=$SECONDS
  from=$(frame_now)
  progress_start frames
  while [ "$(field "$(last_trace)" "$1")" = "$2" ]; do
    [ $(($(frame_now) - from)) -lt "$3" ] || [ $((SECONDS - t0)) -lt 1 ] || return 1
    running "$match_dir/Pool.exe" || fail "the program ended"
    check_progress "$1 to change from $2" frames
    sleep 0.1
  done
}

# Holds S (the trace's held action 4), pressed again (at most `input_repeats` times) while the
# trace does not show it held `input_frames` frames later.
hold_s() {
  local try
  for try in $(seq 0 "$input_repeats"); do
    if [ "$try" -gt 0 ]; then
      echo "repeat: $step: S held (the trace shows held=$(field "$(last_trace)" held))"
      xdotool keyup s
    fi
    xdotool keydown s
    s_held_on=$DISPLAY
    [ "$(field "$(last_trace)" held)" = 4 ] && return 0
    wait_change held "$(field "$(last_trace)" held)" "$input_frames" || true
    [ "$(field "$(last_trace)" held)" = 4 ] && return 0
  done
  fail "S held does not reach the game"
}

# Moves the pointer over the window (which gets the keys) unless it is there.
pointer_over_window() {
  local x y
  eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=' | tr 'XY' 'xy')"
  if [ "${x:--1}" -lt "$win_left" ] || [ "$x" -ge $((win_left + win_width)) ] ||
    [ "${y:--1}" -lt "$win_top" ] || [ "$y" -ge $((win_top + win_height)) ]; then
    xdotool mousemove $((win_left + win_width / 2)) $((win_top + win_height / 3))
    wait_frames 2
  fi
}

# Holds S and moves the mouse until the cue's offset (the trace's cue field) is near `target`; S
# stays held. Pulling the mouse back (down the screen) draws the cue back: a pixel is 0.002 (0.001
# scaled by the sensitivity 0.75). After each move the trace is followed until the cue changed or
# ten frames passed (however slow the frames come): a move the cue did not follow is given again.
# The cue may stop short of the target (the pull has its limits near a cushion): after eight moves
# it did not follow, an offset beyond `least` (default: the target's) is taken.
draw_cue() { # target [least]
  local target=$1 least=${2:-$1} cue pixels unmoved=0
  step="draw the cue to $target"
  # Moved there before S is held: a jump of the pointer with S held would pull the cue a long way
  # at once.
  pointer_over_window
  hold_s
  while :; do
    [ "$(field "$(last_trace)" held)" = 4 ] || hold_s
    cue=$(field "$(last_trace)" cue)
    near_offset "$cue" "$target" && break
    pixels=$(awk -v c="$cue" -v t="$target" 'BEGIN { d = (t - c) / 0.002; if (d > 25) d = 25; if (d < -25) d = -25; printf "%d", d }')
    xdotool mousemove_relative -- 0 "$pixels"
    if wait_change cue "$cue" 10; then
      unmoved=0
      continue
    fi
    unmoved=$((unmoved + 1))
    echo "repeat: $step: a mouse move of $pixels pixels (the cue stays at $cue, held=$(field "$(last_trace)" held))"
    [ "$unmoved" -lt 8 ] && continue
    awk -v c="$cue" -v l="$least" -v t="$target" 'BEGIN { exit !((t >= l && c >= l - 0.02) || (t < l && c <= l + 0.02)) }' ||
      fail "the cue did not come to the offset $target (at $cue)"
    echo "the cue stops at $cue, short of $target"
    break
  done
  drawn_to=$target
  echo "[${SECONDS}s] the cue drawn to $(field "$(last_trace)" cue) (frame $(frame_now))"
}

# Strikes with the cue drawn: a click, given again while the trace shows this player still aiming
# and no strike `input_frames` frames later (with the cue drawn again when S was lost), then S is
# released. Leaves the strike line in `shot_line`.
strike_here() { # n
  local try
  step="click to strike shot $1"
  for try in $(seq 0 "$input_repeats"); do
    if [ "$try" -gt 0 ]; then
      [ -z "$(shot_trace strike "$1")" ] && [ "$(field "$(last_trace)" state)" = 2 ] || break
      echo "repeat: $step: the click (no strike after $input_frames frames; $(summary "$(last_trace)"))"
      [ "$(field "$(last_trace)" held)" = 4 ] || draw_cue "$drawn_to"
      step="click to strike shot $1"
    fi
    xdotool click 1
    wait_change state 2 "$input_frames" || true
    [ -z "$(shot_trace strike "$1")" ] || break
  done
  xdotool keyup s
  s_held_on=
  wait_shot_trace strike "$1"
  echo "[${SECONDS}s] shot $1 struck (frame $(frame_now))"
}

# The pixels of the cue's light wood in the strip below the window's middle where the camera behind
# the cue ball shows the cue's butt (a tenth of the width, the lowest fifth).
cue_strip_pixels() { # bitmap
  bmptopnm "$1" 2>/dev/null | pnmtoplainpnm | tail -n +2 | tr -s ' \n' '\n\n' | grep -v '^$' | awk '
    NR == 1 { w = $1; next } NR == 2 { h = $1; next } NR == 3 { next }
    { v[n % 3] = $1; n++
      if (n % 3 == 0) {
        r = v[0]; g = v[1]; b = v[2]; x = (n / 3 - 1) % w; y = int((n / 3 - 1) / w)
        if (x > w * 0.45 && x < w * 0.55 && y > h * 0.8 && r > 60 && r < 160 && r * 100 < g * 140 && g * 100 > b * 125) c++
      } }
    END { print c + 0 }'
}

# A shot of the table while a player aims: the cloth fills much of the window, the cue drawn back
# from the cue ball towards the camera, the cue ball's lit half and the coloured balls show.
expect_aiming_frame() { # bitmap what
  local sky cloth room cue lamp white coloured strip
  read -r sky cloth room cue lamp white coloured < <(world_frame_classes "$1")
  strip=$(cue_strip_pixels "$1")
  echo "$2 frame: cloth $cloth, cue $strip below the middle, cue ball $white, coloured balls $coloured pixels"
  # After the computer's break the camera may stand further back (ball in hand) and fewer balls
  # may be left: a sixth of the window for the cloth, and the cue ball's lit half smaller (9
  # pixels seen; 17 from the break's place). Of the coloured balls, the one the game aims at shows
  # at least, in front of the cue; after a few shots it may be alone in the view (47 pixels seen
  # for the 2 ball with the black 8 beside it).
  [ "$cloth" -ge $((win_width * win_height / 6)) ] || fail "$2: the table does not show"
  [ "$strip" -ge 100 ] || fail "$2: the cue does not show"
  [ "$white" -ge 5 ] || fail "$2: the cue ball does not show"
  [ "$coloured" -ge 15 ] || fail "$2: the coloured balls do not show"
}

# Reads of the screen while the balls of shot n roll: the first after the strike, then one every
# 0.3 s until one differs from it. A loaded machine may present a frame a second or less, so a
# few reads may show the same frame; once the trace shows the shot ended, one more read shows the
# balls at rest, which must differ. A shot that ended before the first read is not compared.
rolling_frames() { # n
  local reads=1 changed=0 ended=
  step="reading the screen while shot $1 rolls"
  if [ -n "$(shot_trace shot "$1")" ]; then
    echo "the shot ended before the screen was read: the rolling frames are not compared"
    return 0
  fi
  screenshot rolling
  progress_start frames
  while :; do
    sleep 0.3
    screenshot rolling-later
    reads=$((reads + 1))
    changed=$(differing_pixels "$work/rolling.ppm" "$work/rolling-later.ppm")
    [ "$changed" -lt 500 ] && [ -z "$ended" ] || break
    ended=$(shot_trace shot "$1")
    check_progress "the end of shot $1" frames
  done
  echo "the frame changed in $changed pixels while the balls rolled ($reads reads of the screen)"
  if [ "$changed" -lt 500 ]; then
    echo "the strike and the trace since:" >&2
    sed -n "/^strike frame=[0-9]* n=$1 /,\$p" "$match_dir/Storage/trace.txt" | tail -n 12 >&2
    fail "the balls do not roll on the screen"
  fi
}

# Ann's turn: the first time the cue is drawn back (a screenshot while aiming), then further for a
# strong shot (two screenshots while the balls roll); later a touch of the cue, which passes the
# turn unless it pockets a ball.
ann_turn() { # n
  local n=$1 changed
  if [ "$ann_shots" -eq 0 ]; then
    draw_cue 0.28 # drawn back within the view
    wait_frames 2
    screenshot aiming
    expect_aiming_frame "$work/aiming.bmp" aiming
    draw_cue 0.45 0.35
    strike_here "$n"
    rolling_frames "$n"
  else
    draw_cue 0.04
    strike_here "$n"
  fi
}

# Runs in the background while shots are played: whenever the trace shows the computer's cue
# animation (state 7, which may last less than a second), grabs the screen once per shot, and
# notes "SHOTS FRAME" in $work/cue-grabs.txt when the trace still shows the animation after the grab
# (the grab shows a frame of it).
watch_computer_cue() {
  local line shots grabbed=
  while running "$match_dir/Pool.exe"; do
    line=$(last_trace)
    shots=$(field "$line" shots)
    if [ "$(field "$line" state)" = 7 ] && [ "$shots" != "$grabbed" ]; then
      grabbed=$shots
      sleep 0.05 # that frame has been presented
      grab_screen "computer-cue-$shots"
      [ "$(field "$(last_trace)" state)" != 7 ] || echo "$shots $(field "$line" frame)" >>"$work/cue-grabs.txt"
    fi
    sleep 0.03
  done
}

# The computer's turn: its search and its cue's animation (the watcher above takes the screenshot),
# then its strike.
computer_turn() { # n
  wait_shot_trace strike "$1"
}

# Judges shot n against the rules of nine-ball from the trace: the striker's turn, the balls at the
# strike and at rest, the judgement and the summary after it. The balls moved; a shot struck here
# by the computer came after its cue's animation (state 7); the cue ball is on the table (in hand
# after a foul); the state names who plays next (2: Ann aims, 6 or 7: the computer); the turn
# stays after a legal break or a pocketed ball and passes after a miss or a foul. Sets
# `rack_break` when the next shot breaks a new rack.
judge_shot() { # n break computer
  local n=$1 break=$2 computer=$3 strike shot striker other state inhand offers comment turn moved pocketed
  strike=$(shot_trace strike "$n")
  shot=$(shot_trace shot "$n")
  striker=$(field "$(trace_after strike "$n")" turn)
  turn=$(field "$(trace_after shot "$n")" turn)
  state=$(field "$shot" state)
  inhand=$(field "$shot" inhand)
  offers=$(field "$shot" offers)
  comment=$(field "$shot" comment)
  other=Ann
  [ "$striker" != Ann ] || other=$computer
  moved=$(join <(shot_balls "$strike" | awk '{ print $1, $3, $4, $5 }') <(shot_balls "$shot" | awk '{ print $1, $3, $4, $5 }') |
    awk '{ d = ($2 - $5) ^ 2 + ($3 - $6) ^ 2 + ($4 - $7) ^ 2; if (d > 1e-6) n++ } END { print n + 0 }')
  pocketed=$(join <(shot_balls "$strike" | awk '$1 > 0 { print $1, $2 }') <(shot_balls "$shot" | awk '{ print $1, $2 }') |
    awk '$2 == 1 && $3 == 0 { printf "%s%s", s, $1; s = "," }')
  echo "shot $n by $striker$([ "$break" = 1 ] && echo " (break)"): $moved balls moved," \
    "pocketed ${pocketed:--}, commentary $comment, offers $offers, in hand $inhand; next: $turn (state $state)"
  [ "$(field "$strike" by)" = here ] || fail "shot $n was not struck at this machine"
  if [ "$striker" = "$computer" ]; then
    awk -v n="$n" 'BEGIN { from = n == 1 } { sub(/\r$/, "") }
      $1 == "shot" && $3 == "n=" (n - 1) { from = 1 }
      $1 == "strike" && $3 == "n=" n { from = 0 }
      from && $1 == "trace" && $3 == "state=7" { seen = 1 } END { exit !seen }' "$match_dir/Storage/trace.txt" ||
      fail "the computer struck shot $n without its cue's animation"
  fi
  [ "$moved" -ge 1 ] || fail "shot $n moved no ball"
  [ "$(shot_balls "$shot" | awk '$1 == 0 { print $2 }')" = 1 ] || fail "the cue ball is not on the table after shot $n"
  case "$state" in
  2) [ "$turn" = Ann ] || fail "state 2 (a person aims) with $turn in turn" ;;
  6 | 7) [ "$turn" = "$computer" ] || fail "state $state (the computer's turn) with $turn in turn" ;;
  *) fail "the state after shot $n is $state" ;;
  esac
  rack_break=0
  if [[ ",$comment," == *,won,* || ",$comment," == *,lost,* ]]; then
    rack_break=1 # a new rack, broken by whom the rack counter names
    [ "$(shot_balls "$shot" | awk '$2 == 0' | wc -l)" -eq 0 ] || fail "the new rack lacks balls"
  elif [[ ",$comment," == *,foul_* ]]; then
    [ "$turn" = "$other" ] || fail "a foul did not pass the turn"
    [ "$inhand" = 1 ] || fail "no ball in hand after a foul"
  elif [ "$break" = 1 ]; then
    [ "$turn" = "$striker" ] || fail "a legal break passed the turn"
    [ "$offers" = declarePushOut ] || fail "a legal break did not offer the push-out"
  elif [ -n "$pocketed" ]; then
    [ "$turn" = "$striker" ] || fail "a pocketed ball passed the turn"
  else
    [ "$turn" = "$other" ] || fail "a shot that pocketed nothing kept the turn"
  fi
  # A new rack is broken with the cue ball in hand behind the head string (2); otherwise only a foul
  # gives ball in hand.
  if [ "$rack_break" = 1 ]; then
    [[ "$inhand" == [02] ]] || fail "ball in hand $inhand for the new rack's break"
  else
    [[ ",$comment," == *,foul_* ]] || [ "$inhand" = 0 ] || fail "ball in hand without a foul"
  fi
}

# Plays shots until Ann and the computer have each made one (at most eight), ends the watcher of the
# computer's cue (started with the match), then judges them.
# Who plays next the state after each shot says (2: Ann aims here; 6 or 7: the computer).
play_shots() { # computer
  local computer=$1 n=0 next rack_break=1
  ann_shots=0
  computer_shots=0
  # The first player: the state the match started in.
  next=$(field "$(awk '/^trace .* match=9ball / { sub(/\r$/, ""); print; exit }' "$match_dir/Storage/trace.txt")" state)
  while [ "$ann_shots" -eq 0 ] || [ "$computer_shots" -eq 0 ]; do
    [ "$n" -lt 8 ] || fail "eight shots and not one by each player"
    n=$((n + 1))
    case "$next" in
    2)
      ann_turn "$n"
      ann_shots=$((ann_shots + 1))
      ;;
    6 | 7)
      computer_turn "$n"
      computer_shots=$((computer_shots + 1))
      ;;
    *) fail "the state before shot $n is $next" ;;
    esac
    wait_shot_trace shot "$n"
    next=$(field "$shot_line" state)
    echo "[${SECONDS}s] shot $n ended"
  done
  echo "$n shots: $ann_shots by Ann, $computer_shots by $computer"
  kill "$cue_watcher" 2>/dev/null || true
  wait "$cue_watcher" 2>/dev/null || true
  # The first grab that shows the computer's cue animation, as a screenshot.
  local grabbed frame
  if read -r grabbed frame <"$work/cue-grabs.txt"; then
    cp "$work/computer-cue-$grabbed.xwd" "$work/computer-cue.xwd"
    keep_grab computer-cue
    echo "the computer's cue animation: screenshot at frame $frame"
  else
    echo "(the computer's cue animation ended before the screen was read)"
  fi
  local k
  for k in $(seq "$n"); do
    judge_shot "$k" "$rack_break" "$computer"
  done
}

case_match() {
  match_dir="$work/match"
  local dir=$match_dir shots="$match_dir/shots"
  layout "$dir"
  match_settings "$dir/Storage/global.txt"
  local settings_before
  settings_before=$(md5sum <"$dir/Storage/global.txt")
  mkdir -p "$shots"
  set +e
  (cd "$work" && POOL_SMOKE_DIR=$(winepath -w "$shots" 2>/dev/null) POOL_SMOKE_FRAMES=5 POOL_SMOKE_HOLD=1 POOL_TRACE=1 \
    exec wine "$dir/Pool.exe" </dev/null 2>"$dir/stderr.txt") &
  local pool=$!
  set -e
  wait_for_frames "$shots"
  echo "[${SECONDS}s] frames run"
  read -r win_left win_top win_width win_height < <(tr -d '\r' <"$shots/window.txt")
  # The description and images the package was made of (the data tree the build packed).
  read_control_boxes "$TK_BUILD_DIR/DataTree/ui"

  # The start menu, on a world with no match.
  wait_trace state=1 pages='.*page_startmenu_empty.*' modal=-
  wait_frames 3
  screenshot start
  expect_start_menu "$work/start.bmp"

  # Game settings: nine-ball (the first game type, chosen at start-up), then the carom game,
  # whose table differs: "wait" shows and the room reloads four frames later.
  click startmenu_background newgame
  wait_trace pages='.*common_game_settings.*'
  click common_game_settings 9ball
  wait_trace game=9ball reload=-1
  local mark
  mark=$(trace_count)
  click common_game_settings billiard
  wait_trace game=billiard reload=-1 wait=0
  local after waiting reloaded scheduled
  after=$(grep -a '^trace ' "$dir/Storage/trace.txt" | tail -n +$((mark + 1)) | sed -n '/ wait=1 /,$p')
  waiting=$(head -n 1 <<<"$after")
  [ -n "$waiting" ] || fail "no frame showed the wait indicator"
  scheduled=$(field "$waiting" reload)
  reloaded=$(grep -a -m1 ' reload=-1 ' <<<"$after")
  echo "wait shown at frame $(field "$waiting" frame) for the reload at frame $scheduled; reloaded at frame $(field "$reloaded" frame)"
  [ "$scheduled" -eq $(($(field "$waiting" frame) + 4)) ] || fail "the reload was not scheduled four frames on"
  [ "$(field "$reloaded" frame)" -eq "$scheduled" ] || fail "the room did not reload at the scheduled frame"
  [ "$(field "$reloaded" wait)" = 0 ] || fail "the wait indicator stayed after the reload"
  click common_game_settings 9ball
  wait_trace game=9ball reload=-1 wait=0
  screenshot settings

  # The player page: a new profile typed with two trailing blanks, added with a computer player.
  click common_game_settings next
  wait_trace pages='.*common_game_players.*' players=-
  click common_game_players new
  wait_trace modal=popup_player_edit
  wait_frames 3 # its input line takes the keys
  step="typing the profile's name"
  xdotool type --delay 120 "Ann  "
  wait_frames 5
  click popup_player_edit ok
  wait_trace modal=- # the trace shows "Ann" when it is added below, without its blanks
  [ -f "$dir/Storage/players.txt" ] || fail "no players.txt after the profile was created"
  grep -aq '"Ann"' "$dir/Storage/players.txt" || { cat "$dir/Storage/players.txt"; fail "players.txt lacks \"Ann\" (trailing blanks dropped)"; }
  click common_game_players table1_line_0
  click common_game_players add
  wait_trace players=Ann
  click common_game_players table0_line_0
  click common_game_players add
  wait_trace players='Ann,.+'
  local computer
  computer=$(field "$(last_trace)" players)
  computer=${computer#Ann,}
  echo "match players: Ann and $computer"
  screenshot players

  # The computer may break: its cue is watched from the start of the match.
  : >"$work/cue-grabs.txt"
  watch_computer_cue &
  cue_watcher=$!
  click common_game_players play
  wait_trace state='2|6' match=9ball pages='.*page_stats_9ball.*' players="Ann,$computer|$computer,Ann"
  echo "the match runs: $(last_trace)"
  wait_frames 3
  screenshot match
  # The match camera looks along the table: the cloth fills much of the window, and the cue and the
  # coloured balls of the rack show (the cue ball too when a player at this computer aims first).
  # A computer that breaks first may strike before the screen is read: the rack is then checked
  # only when no shot had started by the time the picture was taken. Seen from the computer's
  # break the rack lies far down the table: its coloured balls measure 75 to 85 pixels there.
  local sky cloth room cue lamp white coloured racked=1
  grep -aq '^strike ' "$dir/Storage/trace.txt" && racked=0
  read -r sky cloth room cue lamp white coloured < <(world_frame_classes "$work/match.bmp")
  echo "match frame: cloth $cloth, cue $cue, cue ball $white, coloured balls $coloured pixels"
  [ "$cloth" -ge $((win_width * win_height / 4)) ] || fail "the match does not show the table"
  if [ "$racked" -eq 1 ]; then
    [ "$cue" -ge 200 ] || fail "the match does not show the cue"
    [ "$(field "$(last_trace)" state)" != 2 ] || [ "$white" -ge 15 ] || fail "the match does not show the cue ball" # its lit half, small in the first view
    [ "$coloured" -ge 40 ] || fail "the match does not show the rack's coloured balls"
  else
    echo "the computer struck before the screen was read: the rack is not checked in this frame"
  fi

  # The shots, until each player has made one; each judged by the rules.
  play_shots "$computer"

  # The in-game menu's "quit" asks first; "yes" goes back to the start menu. Escape is pressed
  # while Ann aims, on a table at rest: the computer's turn moves the game on by itself, and an
  # Escape the game did not take would not show as such in the trace.
  local l t r b
  step="Ann aims again"
  wait_trace state=2
  read -r l t r b < <(control_box startmenu_background newgame)
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2))
  press_escape
  screenshot ingame
  click ingamemenu_background quit
  wait_trace modal=popup_query_quit paused=1
  click popup_query_quit yes
  wait_trace state=1 paused=0 modal=- resume=1 pages='.*page_startmenu_empty.*'
  wait_frames 3
  screenshot back
  expect_start_menu "$work/back.bmp"

  # "quit" on the start menu writes the settings and ends the program with 0.
  click startmenu_background quit
  wait_program_end "$pool"
  [ "$rc" -eq 0 ] || { tail -n 20 "$dir/stderr.txt" >&2; fail "Pool.exe exited with $rc"; }
  [ "$(tail -n 1 "$dir/Storage/trace.txt" | tr -d '\r')" = "exit code=0" ] || fail "the trace does not end with the exit line"
  if [ -s "$dir/Storage/errorlog.txt" ]; then
    cat "$dir/Storage/errorlog.txt" >&2
    fail "the error log is not empty"
  fi
  [ "$(md5sum <"$dir/Storage/global.txt")" != "$settings_before" ] || fail "global.txt was not written"
  has_line "$dir/Storage/global.txt" '    FullScreenMode 640 480 32'
  echo "quit wrote the settings; exit 0, empty log"
}

# shellcheck source=smoke-network.sh
. "$(dirname "${BASH_SOURCE[0]}")/smoke-network.sh"
# shellcheck source=smoke-netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/smoke-netns.sh"
# shellcheck source=smoke-hosts.sh
. "$(dirname "${BASH_SOURCE[0]}")/smoke-hosts.sh"
# shellcheck source=smoke-netfail.sh
. "$(dirname "${BASH_SOURCE[0]}")/smoke-netfail.sh"

case "$case_name" in
window) case_window ;;
startup) case_startup ;;
package) case_package ;;
update) case_update ;;
errors) case_errors ;;
ctrl-c) case_ctrl_c ;;
match) case_match ;;
network) case_network ;;
hosts) case_hosts ;;
netfail) case_netfail ;;
*) fail "unknown case $case_name" ;;
esac
echo "smoke test passed"
