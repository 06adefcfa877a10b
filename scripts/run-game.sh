#!/usr/bin/env bash
# Builds the game (Windows configuration) and its data package, and starts it under Wine:
#   bash scripts/run-game.sh            one copy, in build/windows/game
#   bash scripts/run-game.sh --second   two copies on one display, the second in build/windows/game2
#                                       with its own Storage: a network game over loopback
# One copy a folder: while a copy runs in a folder (started by another command), a second start
# there says so in one line and lays out and starts nothing (scripts/game-lock.sh).
# Each folder holds what layout-game.sh lays out: Pool.exe, the packages and Storage (settings,
# profiles, saved games and logs written there stay between runs). start-game.sh starts the
# copies: on the user's display, or on a virtual one (Xvfb) when DISPLAY is not set; Ctrl-C ends
# them on either.
#   TK_BUILD_DIR_ROOT  where the build goes (default: ./build)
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

# Configured only once (scripts/configure-build.sh); a build that is up to date compiles nothing.
build="${TK_BUILD_DIR_ROOT:-$root/build}/windows"
bash "$root/scripts/configure-build.sh" "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target Pool pool_package

export TK_BUILD_DIR="$build"
folders=()
for game in "${games[@]}"; do
  bash "$root/scripts/layout-game.sh" "$build/$game"
  folders+=("$build/$game")
done
exec "$root/scripts/start-game.sh" "${folders[@]}"
