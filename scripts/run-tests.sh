#!/usr/bin/env bash
# Builds both configurations and runs every test: host tests natively under the sanitizers,
# Windows tests under Wine on a virtual display. Ends with CTest's summary; non-zero on any failure.
#   TK_BUILD_DIR_ROOT  where the builds go (default: ./build)
#   TK_JOBS            processors to use (default: all): the two configurations build at once with
#                      half of them each, then that many tests run at once
#   CTEST_ARGS         extra arguments for ctest (for example "-R text"); a run that finds no test
#                      fails
#   TK_BUILD_ONLY      when set (to anything but empty), builds both configurations and runs no test
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"

build="${TK_BUILD_DIR_ROOT:-$root/build}"
jobs="${TK_JOBS:-$(nproc)}"
# The two builds share the processors: more compile jobs than processors only slow each other.
host_jobs=$(( (jobs + 1) / 2 ))
windows_jobs=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))

# Both configurations are configured and built at the same time, each with its half of the
# processors: a stretch of one that keeps few cores busy (the configure itself, precompiled
# headers, the last links, the data generator under Wine) leaves the other's half at work. The
# host build's output is printed when it ends. A folder configured already is not configured
# again (scripts/configure-build.sh). Each configure's output goes to a log, printed when it fails.
mkdir -p "$build"
bash scripts/configure-build.sh --log "$build/configure-host.log" "$build/host" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo &
host_configure=$!
bash scripts/configure-build.sh --log "$build/configure-windows.log" "$build/windows" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
wait "$host_configure"
cmake --build "$build/host" -j "$host_jobs" >"$build/build-host.log" 2>&1 &
host_build=$!
windows_ok=0
cmake --build "$build/windows" -j "$windows_jobs" || windows_ok=$?
host_ok=0
wait "$host_build" || host_ok=$?
cat "$build/build-host.log"
[ "$windows_ok" -eq 0 ] && [ "$host_ok" -eq 0 ] || exit 1
[ -z "${TK_BUILD_ONLY:-}" ] || exit 0

# One CTest tree over both configurations (ctest-with-wine.sh joins them), one summary.
export TK_BUILD_DIR="$build/windows"
exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" "$root/scripts/ctest-with-wine.sh" "$build" ${CTEST_ARGS:-}
