#!/usr/bin/env bash
# Builds the game (Windows configuration) and its data package, and starts it under Wine:
#   bash scripts/run-game.sh            one copy, in build/game
#   bash scripts/run-game.sh --second   two copies on one display, the second in build/game2 with
#                                       its own Storage: a network game over loopback
# One copy a folder: while a copy runs in a folder (started by another command), a second start
# there says so in one line and lays out and starts nothing (scripts/game-lock.sh).
# Each folder holds what layout-game.sh lays out and nothing else: Pool.exe, the packages and
# Storage (settings, profiles, saved games and logs written there stay between runs). The folders
# lie beside the build folders (build/host, build/windows), where no build writes: a player may
# copy one to a Windows computer as it is. A folder without Storage gets a copy of the Storage of
# the folder of its name under build/windows (where the game was laid out before, beside CMake's
# objects), and a line says so. start-game.sh starts the copies: on the user's display, or on a
# virtual one (Xvfb) when DISPLAY is not set; Ctrl-C ends them on either.
#   TK_BUILD_DIR_ROOT  where the build and the game folders go (default: ./build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

games=(game)
case "${1:-}" in
"") ;;
--second) games+=(game2) ;;
*)
  echo "usage: run-game.sh [--second]" >&2
  exit 2
  ;;
esac

"$root/scripts/install-deps.sh"

# Configured only once (scripts/configure-build.sh), its output in a log that is printed when it
# fails; a build that is up to date compiles nothing.
build_root="${TK_BUILD_DIR_ROOT:-$root/build}"
build="$build_root/windows"
bash "$root/scripts/configure-build.sh" --log "$build_root/configure-windows.log" "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build" --target Pool pool_package

# The Storage of a folder that an earlier version of this command laid out in the build folder
# ($build/game, CMake's folder of game/) is copied to the new folder when that has none, under both
# folders' locks (not while a copy runs in either), and renamed into place once whole. The old
# folder is left as it is.
carry_storage() { # old new
  [ -d "$1/Storage" ] && [ ! -e "$2/Storage" ] || return 0
  mkdir -p "$2"
  (
    # shellcheck source=game-lock.sh
    . "$root/scripts/game-lock.sh"
    lock_game "$2"
    lock_game "$1"
    [ ! -e "$2/Storage" ] || exit 0
    rm -rf "$2/Storage.copying"
    cp -a "$1/Storage" "$2/Storage.copying"
    mv -T "$2/Storage.copying" "$2/Storage"
    echo "run-game.sh: copied Storage (settings, profiles, saved games) from $1 to $2, the game's folder now." >&2
  )
}

export TK_BUILD_DIR="$build"
folders=()
for game in "${games[@]}"; do
  carry_storage "$build/$game" "$build_root/$game"
  bash "$root/scripts/layout-game.sh" "$build_root/$game"
  folders+=("$build_root/$game")
done
exec "$root/scripts/start-game.sh" "${folders[@]}"
