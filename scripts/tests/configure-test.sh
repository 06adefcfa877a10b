#!/usr/bin/env bash
# A build that is up to date starts at once: configuring it again, as run-game.sh and run-tests.sh
# do (scripts/configure-build.sh) or as its build does after a CMakeLists.txt changed, leaves
# nothing to compile; and a configure that failed is not built on. In folders of its own, with the
# host configuration of this tree (and the Windows one in 5):
#   1. configure-build.sh configures the new folder; the precompiled header of the libraries and
#      a library that uses it are built;
#   2. configure-build.sh again with the same arguments does not run CMake (the cache stays as it
#      was, nothing is printed);
#   3. CMake run on the folder again leaves the precompiled header's source file as it was, and
#      the build that follows compiles nothing;
#   4. configure-build.sh with another value configures the folder again;
#   5. in another folder, a configure for Windows that fails (the cross compiler is not on the
#      PATH) prints its whole output, which its --log keeps, and leaves a cache without
#      build.ninja; configure-build.sh, the compiler there, configures it from scratch: the cache
#      names the toolchain's ar, nm and ld and optimising release flags, and the folder's other
#      files stay.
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
echo "[${SECONDS}s] a failed configure for Windows, then configure-build.sh"
cross="$work/cross"
no_cross="$work/no-cross" # the programs of /usr/bin but the cross compiler's
mkdir -p "$cross" "$no_cross"
ln -s /usr/bin/* "$no_cross/"
rm -f "$no_cross"/x86_64-w64-mingw32-*
touch "$cross/kept"
cross_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake")
if PATH="$no_cross" bash "$root/scripts/configure-build.sh" --log "$work/cross.log" "$cross" "${cross_args[@]}" \
  >"$work/configure.out" 2>"$work/configure.log"; then
  fail "a configure without the cross compiler did not fail"
fi
# With --log, the failed configure's whole output is printed on standard error, and kept in the log.
[ ! -s "$work/configure.out" ] || fail "a configure with --log printed on standard output: $(cat "$work/configure.out")"
for said in "$work/configure.log" "$work/cross.log"; do
  grep -q "Configuring incomplete, errors occurred!" "$said" || { cat "$said" >&2; fail "$said lacks CMake's last line"; }
done
[ -f "$cross/CMakeCache.txt" ] && [ ! -f "$cross/build.ninja" ] || fail "the failed configure left no cache alone"
bash "$root/scripts/configure-build.sh" "$cross" "${cross_args[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure-build.sh failed after a failed configure"; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cross/CMakeCache.txt"; }
for tool in AR:ar NM:nm LINKER:ld; do
  [ "$(cached "CMAKE_${tool%:*}")" = "$(command -v "x86_64-w64-mingw32-${tool#*:}")" ] ||
    fail "after a failed configure CMAKE_${tool%:*} is '$(cached "CMAKE_${tool%:*}")', not the toolchain's"
done
[[ "$(cached CMAKE_CXX_FLAGS_RELEASE)" == *-O* ]] ||
  fail "after a failed configure CMAKE_CXX_FLAGS_RELEASE is '$(cached CMAKE_CXX_FLAGS_RELEASE)'"
[ -f "$cross/kept" ] || fail "configure-build.sh removed a file of the folder"
echo "[${SECONDS}s] a configured build configured again compiles nothing; a failed configure is not kept"
