#!/usr/bin/env bash
# Lays the built game out in a folder, as it ships:
#   layout-game.sh FOLDER
# FOLDER receives Pool.exe, the data packages (data0000.tpk, made by the build from data/ and the
# generator's output) and Storage: the bundled data/Storage files only where Storage lacks them,
# so what the game wrote there (settings, profiles, saved games, the error log) stays. Nothing else:
# packages and a Media folder left there by an earlier layout are removed (a loose Media folder
# would override the packages). The game starts on these packages alone. A folder of its own, as
# run-game.sh's are (build/game, beside the build folders), then holds the game alone: what a
# player copies to a Windows computer. A folder whose copy runs (started by start-game.sh) is left
# as it is: the script says so in one line (scripts/game-lock.sh).
#   TK_BUILD_DIR  the Windows build folder (default: build/windows, or TK_BUILD_DIR_ROOT/windows)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder="${1:?usage: layout-game.sh FOLDER}"
build="${TK_BUILD_DIR:-${TK_BUILD_DIR_ROOT:-$root/build}/windows}"

fail() {
  echo "layout-game.sh: $*" >&2
  exit 1
}
[ -f "$build/bin/Pool.exe" ] || fail "no $build/bin/Pool.exe (build the target Pool)"
packages=("$build"/packages/data*.tpk)
[ -f "${packages[0]}" ] || fail "no package in $build/packages (build the target pool_package)"

# Copies file $1 to $2 unless $2 is a copy of it already (the same size and time: copies keep the
# time), so that laying out a folder again after a build that changed nothing copies nothing.
copy() { # from to
  if [ -f "$2" ] && [ "$(stat -c '%s %.9Y' "$1")" = "$(stat -c '%s %.9Y' "$2")" ]; then
    return 0
  fi
  cp -p "$1" "$2"
}

mkdir -p "$folder/Storage"
# shellcheck source=game-lock.sh
. "$root/scripts/game-lock.sh"
lock_game "$folder"
rm -rf "$folder/Media"
for laid in "$folder"/data*.tpk; do
  [ ! -e "$laid" ] || [ -f "$build/packages/$(basename "$laid")" ] || rm -f "$laid"
done
copy "$build/bin/Pool.exe" "$folder/Pool.exe"
for package in "${packages[@]}"; do
  copy "$package" "$folder/$(basename "$package")"
done
for f in "$root/data/Storage/"*; do
  [ -e "$folder/Storage/$(basename "$f")" ] || cp -r "$f" "$folder/Storage/"
done
