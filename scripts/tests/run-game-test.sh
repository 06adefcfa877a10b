#!/usr/bin/env bash
# The player's command lays the game out where a player can take it as it is: run-game.sh puts
# each copy in a folder of its own beside the build folders (build/game, build/game2), which holds
# Pool.exe, the packages and Storage and nothing of the build's, and starts with a copy of the
# Storage that an earlier layout left in the Windows build folder (build/windows/game, CMake's
# folder of game/), never over a Storage of the new folder. In a build root of its own whose Windows build
# stands in for a built one (configured as run-game.sh configures it, Pool.exe and a package, the
# object folders of game/ and an earlier layout's Storage in windows/game), with cmake, wine and
# xdpyinfo standing in on the PATH (a build with nothing to do; a game that ends at once; a display
# that answers):
#   1. run-game.sh --second ends with 0 and starts the two folders' Pool.exe; game and game2 hold
#      Pool.exe, the package and Storage alone; game's Storage is a copy of the earlier one, which
#      stays, and a line says so; game2's holds the bundled files;
#   2. with the earlier Storage changed, run-game.sh copies nothing and says nothing.
# Usage: run-game-test.sh PARENT   (the test's folder is made in PARENT and removed at the end)
source "$(dirname "${BASH_SOURCE[0]}")/test-folder.sh" run-game-test "${1:-}"
builds="$work/build"
windows="$builds/windows"
tools="$work/tools"
mkdir -p "$windows/bin" "$windows/packages" "$windows/game/main/CMakeFiles" "$windows/game/pool/CMakeFiles" \
  "$windows/game/Storage" "$tools"
printf '%s\n' "CMAKE_GENERATOR:INTERNAL=Ninja" "CMAKE_BUILD_TYPE:STRING=Release" \
  "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED=$root/cmake/mingw-w64-x86_64.cmake" >"$windows/CMakeCache.txt"
: >"$windows/build.ninja"
echo "the program" >"$windows/bin/Pool.exe"
echo "the package" >"$windows/packages/data0000.tpk"
echo "an object" >"$windows/game/main/CMakeFiles/object.obj"
echo "Game { InvertY true }" >"$windows/game/Storage/global.txt"
echo "a player" >"$windows/game/Storage/players.txt"
cat >"$tools/cmake" <<'EOF'
#!/bin/sh
[ "$1" = "--build" ] || { echo "cmake $* (only a build was expected)" >&2; exit 1; }
EOF
# The game's programs are logged; the display (DISPLAY=:none below) answers.
cat >"$tools/wine" <<EOF
#!/bin/sh
echo "\$@" >>"$work/wine.log"
EOF
printf '#!/bin/sh\nexit 0\n' >"$tools/xdpyinfo"
chmod +x "$tools/cmake" "$tools/wine" "$tools/xdpyinfo"

run() { # log
  PATH="$tools:$PATH" DISPLAY=:none TK_BUILD_DIR_ROOT="$builds" bash "$root/scripts/run-game.sh" --second \
    >"$work/$1" 2>&1 || { cat "$work/$1" >&2; fail "run-game.sh --second ended with $?"; }
}
expect_game_alone() { # folder
  local held
  held=$(cd "$1" 2>/dev/null && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ' || true)
  [ "$held" = "Pool.exe Storage data0000.tpk " ] || fail "$1 holds '$held', not Pool.exe, data0000.tpk and Storage alone"
  cmp -s "$windows/bin/Pool.exe" "$1/Pool.exe" || fail "$1/Pool.exe is not the build's"
  cmp -s "$windows/packages/data0000.tpk" "$1/data0000.tpk" || fail "$1/data0000.tpk is not the build's"
}

echo "[${SECONDS}s] run-game.sh --second with an earlier layout's Storage in the build folder"
run first.log
# The folders the copies started from hold the game alone, and they are game and game2.
started=()
while read -r program; do
  started+=("$(dirname "$program")")
done <"$work/wine.log"
for folder in "${started[@]}"; do
  expect_game_alone "$folder"
done
[ "${started[*]}" = "$builds/game $builds/game2" ] || fail "the copies started from ${started[*]}, not from game and game2"
[ "$(cat "$builds/game/Storage/global.txt")" = "Game { InvertY true }" ] &&
  [ "$(cat "$builds/game/Storage/players.txt")" = "a player" ] ||
  fail "build/game's Storage is not the earlier one: $(ls "$builds/game/Storage")"
[ "$(cat "$windows/game/Storage/global.txt")" = "Game { InvertY true }" ] || fail "the earlier Storage was changed"
cmp -s "$root/data/Storage/global.txt" "$builds/game2/Storage/global.txt" || fail "build/game2's Storage lacks the bundled settings"
copied=$(grep -c "copied Storage" "$work/first.log" || true)
grep -qF "copied Storage (settings, profiles, saved games) from $windows/game to $builds/game, the game's folder now." \
  "$work/first.log" && [ "$copied" -eq 1 ] || { cat "$work/first.log" >&2; fail "no one line says that Storage was copied"; }

echo "[${SECONDS}s] again, with the earlier Storage changed"
echo "Game { InvertY false }" >"$windows/game/Storage/global.txt"
run again.log
expect_game_alone "$builds/game"
expect_game_alone "$builds/game2"
[ "$(cat "$builds/game/Storage/global.txt")" = "Game { InvertY true }" ] || fail "build/game's Storage was written over"
[ "$(cat "$windows/game/Storage/global.txt")" = "Game { InvertY false }" ] || fail "windows/game's Storage was changed"
! grep -q "copied Storage" "$work/again.log" || { cat "$work/again.log" >&2; fail "a Storage was copied again"; }
echo "the game's folders hold the game alone; an earlier Storage copied once"
