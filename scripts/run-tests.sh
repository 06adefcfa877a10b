#!/usr/bin/env bash
# Builds both configurations and runs every test: host tests natively under the sanitizers,
# Windows tests under Wine on a virtual display. Ends with CTest's summary; non-zero on any failure.
#   TK_BUILD_DIR_ROOT  where the builds go (default: ./build)
#   CTEST_ARGS         extra arguments for ctest (for example "-R text")
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"

build="${TK_BUILD_DIR_ROOT:-$root/build}"
jobs="${TK_JOBS:-$(nproc)}"

cmake -S . -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S . -B "$build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build/host" -j "$jobs"
cmake --build "$build/windows" -j "$jobs"

# One CTest tree over both configurations, so that one summary closes the run.
printf 'subdirs("host" "windows")\n' > "$build/CTestTestfile.cmake"

export TK_BUILD_DIR="$build/windows"
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/ctest-with-wine.sh" "$build" ${CTEST_ARGS:-}
