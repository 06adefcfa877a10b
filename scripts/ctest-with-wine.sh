#!/usr/bin/env bash
# Runs CTest over a build tree with one persistent Wine server for all Windows test programs, so
# that every test program does not pay for a Wine start-up of its own. The server is started, kept
# and ended by the game cases' harness (game/main/tests/harness/wine.py, `main`), the one place
# where a Wine server starts: as root in a network namespace with only the loopback interface, its
# session at a higher priority, the prefix's services kept up from before CTest starts; it ends
# with CTest. Python 3 from Debian's packages, as the harness uses it. Without a Windows build no
# server starts.
#   ctest-with-wine.sh BUILD [CTEST ARGUMENTS...]   (TK_BUILD_DIR: the Windows build, BUILD/windows)
# BUILD is one build folder, or the folder of both (./build): there this script writes the CTest
# file that joins the two (host and windows, either of them missing or not), so that a test of
# either is found by name after any build. A run that finds no test fails (CTest says "No tests
# were found!!!").
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ -d "${1:-}" ] || { echo "usage: ctest-with-wine.sh BUILD [CTEST ARGUMENTS...] (BUILD: a folder)" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
if [ ! -f "$build/CMakeCache.txt" ]; then
  printf 'subdirs("host" "windows")\n' >"$build/CTestTestfile.cmake.$$" &&
    mv -f "$build/CTestTestfile.cmake.$$" "$build/CTestTestfile.cmake"
fi
ctest=(ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${TK_JOBS:-$(nproc)}" "$@")
: "${TK_BUILD_DIR:=$build/windows}"
export TK_BUILD_DIR
[ -f "$TK_BUILD_DIR/CMakeCache.txt" ] || exec "${ctest[@]}"
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
# shellcheck disable=SC2016
exec /usr/bin/python3 -B -c 'import sys; sys.path.insert(0, sys.argv.pop(1)); from harness.wine import main; sys.exit(main(sys.argv[1:]))' \
  "$here/../game/main/tests" "$TK_BUILD_DIR" "${ctest[@]}"
