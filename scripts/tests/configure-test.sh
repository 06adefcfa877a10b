#!/usr/bin/env bash
# A build that is up to date starts at once: configuring it again, as run-game.sh and run-tests.sh
# do (scripts/configure-build.sh) or as its build does after a CMakeLists.txt changed, leaves
# nothing to compile. In a folder of its own, with the host configuration of this tree:
#   1. configure-build.sh configures the new folder; the precompiled header of the libraries and
#      a library that uses it are built;
#   2. configure-build.sh again with the same arguments does not run CMake (the cache stays as it
#      was, nothing is printed);
#   3. CMake run on the folder again leaves the precompiled header's source file as it was, and
#      the build that follows compiles nothing;
#   4. configure-build.sh with another value configures the folder again.
# Usage: configure-test.sh PARENT   (the test's folder is made in PARENT and removed at the end)
source "$(dirname "${BASH_SOURCE[0]}")/test-folder.sh" configure-test "${1:-}"
build="$work/build"
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_BENCHMARKS=OFF)
targets=(tk_pch_lib tk_bytes)
mtime() { stat -c %.9Y "$1"; }
# Builds the targets; fails when the build fails. Its output is in $work/build.log.
build() {
  cmake --build "$build" --target "${targets[@]}" >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    fail "the build failed"
  }
}

echo "[${SECONDS}s] configuring and building ${targets[*]}"
bash "$root/scripts/configure-build.sh" "$build" "${args[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure-build.sh failed on a new folder"; }
[ -f "$build/build.ninja" ] || fail "configure-build.sh did not configure a new folder"
build
pch=$(mtime "$build/tk_pch.cpp")
cache=$(mtime "$build/CMakeCache.txt")

echo "[${SECONDS}s] configure-build.sh again"
bash "$root/scripts/configure-build.sh" "$build" "${args[@]}" >"$work/again.log" 2>&1
[ ! -s "$work/again.log" ] || { cat "$work/again.log" >&2; fail "configure-build.sh ran CMake on a folder configured alike"; }
[ "$(mtime "$build/CMakeCache.txt")" = "$cache" ] || fail "configure-build.sh rewrote the cache of a folder configured alike"

echo "[${SECONDS}s] CMake again"
cmake -S "$root" -B "$build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring again failed"; }
[ "$(mtime "$build/tk_pch.cpp")" = "$pch" ] || fail "configuring again rewrote tk_pch.cpp"
build
if grep -E "Building|Precompil|Linking" "$work/build.log" >&2; then
  fail "after configuring again, the build compiled the lines above"
fi

echo "[${SECONDS}s] configure-build.sh with another build type"
bash "$root/scripts/configure-build.sh" "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK_BENCHMARKS=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure-build.sh failed"; }
grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$build/CMakeCache.txt" || fail "another build type was not configured"
echo "[${SECONDS}s] a configured build configured again compiles nothing"
