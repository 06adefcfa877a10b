#!/usr/bin/env bash
# Builds the game (Windows configuration) and starts it under Wine:
#   bash scripts/run-game.sh
# The program is laid out beside its data in build/windows/game (Pool.exe, Media with the models and
# images the build generates, Storage; settings and logs written to Storage stay there between
# runs), then started by start-game.sh: on the user's display, or on a virtual one (Xvfb) when
# DISPLAY is not set; Ctrl-C ends it on either.
#   TK_BUILD_DIR_ROOT  where the build goes (default: ./build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/install-deps.sh"

build="${TK_BUILD_DIR_ROOT:-$root/build}/windows"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target Pool pool_media

game="$build/game"
mkdir -p "$game/Storage"
cp "$build/bin/Pool.exe" "$game/Pool.exe"
rm -rf "$game/Media"
cp -r "$root/data/Media" "$game/Media"
# The game's own models and images, made by the build (data/generator).
cp -r "$build/Media/." "$game/Media/"
# The bundled settings are only a starting point: what the game wrote to Storage is kept.
for f in "$root/data/Storage/"*; do
  [ -e "$game/Storage/$(basename "$f")" ] || cp -r "$f" "$game/Storage/"
done

export TK_BUILD_DIR="$build"
exec "$root/scripts/start-game.sh" "$game"
