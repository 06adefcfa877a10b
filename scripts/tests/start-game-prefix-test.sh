#!/usr/bin/env bash
# The start command (scripts/start-game.sh) without a display, while the build's Wine prefix serves
# another X display: its Wine server's desktop process holds X windows of that display (the
# pointer's clip window among them), which a program of the same prefix on the virtual display
# would use as its own; the first pointer clip there (DirectInput's mouse in a match) ends the game
# on an X error (BadWindow in X_UnmapWindow). The game must run in a prefix whose desktop process
# is on the game's own display, run its frames, and end with 0 and an empty error log.
# Usage: start-game-prefix-test.sh POOL_EXE
#   (TK_BUILD_DIR: the Windows build folder, by default the one that holds POOL_EXE's folder)
set -euo pipefail
exe=$(realpath "$1")
# shellcheck source=start-test-common.sh
. "$(dirname "${BASH_SOURCE[0]}")/start-test-common.sh"

# The build's prefix on a display: the test command's, else one of the test's own.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "${BASH_SOURCE[0]}" "$exe"
fi
# shellcheck source=../wine-env.sh
. "$root/scripts/wine-env.sh"
build_prefix=$WINEPREFIX

work=$(mktemp -d "$TK_BUILD_DIR/start-prefix-test.XXXXXX")
start_pid=
keeper=
cleanup() {
  # The start command ends what it started (the virtual display too) on TERM.
  if [ -n "$start_pid" ]; then
    kill -TERM "$start_pid" 2>/dev/null || true
    wait "$start_pid" 2>/dev/null || true
  fi
  exec 9>&- # the keeper reads the end of its input and ends
  [ -z "$keeper" ] || wait "$keeper" 2>/dev/null || true
  [ -n "${START_TEST_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# The build's prefix kept running (its desktop process with it) while the game starts: a program
# of ours without output waits on a pipe, as the test command's keeper does, from before wineboot
# (the desktop process ends with the prefix's last program).
echo "[${SECONDS}s] the build's prefix on $DISPLAY"
mkfifo "$work/keep"
wine cmd /c "set /p line=" <"$work/keep" >/dev/null 2>&1 &
keeper=$!
exec 9>"$work/keep"
wine wineboot >/dev/null 2>&1 </dev/null 9>&-

# The value of variable $2 in the environment of process $1.
env_of() { { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | sed -n "s/^$2=//p"; }
# The display of the desktop process (explorer.exe) of prefix $1; empty when it has none.
desktop_display() {
  local pid
  for pid in $(pgrep -f '[e]xplorer.exe' || true); do
    if [ "$(env_of "$pid" WINEPREFIX)" = "$1" ]; then
      env_of "$pid" DISPLAY
      return
    fi
  done
}
# Until the prefix's programs need it, a Wine server may run without its desktop process.
build_display=
until [ -n "$build_display" ]; do
  [ "$SECONDS" -lt 300 ] || fail "the build's prefix has no desktop process"
  build_display=$(desktop_display "$build_prefix")
  [ -n "$build_display" ] || { wine wineboot >/dev/null 2>&1 </dev/null 9>&-; sleep 1; }
done
echo "the build's prefix $build_prefix: its desktop on $build_display"

# The game laid out, started without a display, held after its first frames until "close" shows.
game="$work/game"
bash "$root/scripts/layout-game.sh" "$game"
mkdir -p "$game/shots"
set -m
env -u DISPLAY POOL_SMOKE_DIR="Z:${game//\//\\}\\shots" POOL_SMOKE_FRAMES=5 POOL_SMOKE_HOLD=1 \
  bash "$root/scripts/start-game.sh" "$game" </dev/null >"$work/start.log" 2>&1 9>&- &
start_pid=$!
set +m
echo "[${SECONDS}s] the start command started"
while [ ! -s "$game/shots/window.txt" ]; do
  kill -0 "$start_pid" 2>/dev/null || { cat "$work/start.log" >&2; fail "the start command ended before the game's frames"; }
  sleep 0.2
done

# The game's process: its prefix and display, and where that prefix's desktop process lives.
game_pid=
for pid in $(pgrep -f 'Pool\.exe' || true); do
  if [ "$(env_of "$pid" POOL_SMOKE_DIR)" = "Z:${game//\//\\}\\shots" ] && [ -n "$(env_of "$pid" DISPLAY)" ]; then
    game_pid=$pid
  fi
done
[ -n "$game_pid" ] || fail "no process of the game found"
game_prefix=$(env_of "$game_pid" WINEPREFIX)
game_display=$(env_of "$game_pid" DISPLAY)
game_desktop=$(desktop_display "$game_prefix")
echo "the game: prefix $game_prefix, display $game_display, its prefix's desktop on ${game_desktop:-(none)}"
[ "$game_display" != "$build_display" ] || fail "the game did not get a display of its own"
[ "$game_desktop" = "$game_display" ] ||
  fail "the game runs on $game_display in a prefix whose desktop process is on ${game_desktop:-(none)}"

echo "[${SECONDS}s] the game's frames ran"
touch "$game/shots/close"
rc=0
wait "$start_pid" || rc=$?
start_pid=
echo "[${SECONDS}s] the start command ended"
cat "$work/start.log"
[ "$rc" -eq 0 ] || fail "the start command ended with $rc"
[ ! -s "$game/Storage/errorlog.txt" ] || { cat "$game/Storage/errorlog.txt" >&2; fail "the game's error log is not empty"; }
echo "the game ran on a virtual display in a prefix of that display and ended with 0"
