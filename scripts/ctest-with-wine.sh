#!/usr/bin/env bash
# Runs CTest over a build tree with one persistent Wine server for all Windows test programs, so
# that every test program does not pay for a Wine start-up of its own. The server is started, kept
# and ended by the game cases' harness (game/main/tests/harness/wine.py, `main`), the one place
# where a Wine server starts: as root in a network namespace with only the loopback interface, its
# session at a higher priority, the prefix's services kept up from before CTest starts; it ends
# with CTest. Python 3 from Debian's packages, as the harness uses it.
#   ctest-with-wine.sh BUILD [CTEST ARGUMENTS...]   (TK_BUILD_DIR: the Windows build, BUILD/windows)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
shift
: "${TK_BUILD_DIR:=$build/windows}"
export TK_BUILD_DIR
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
# shellcheck disable=SC2016
exec /usr/bin/python3 -B -c 'import sys; sys.path.insert(0, sys.argv.pop(1)); from harness.wine import main; sys.exit(main(sys.argv[1:]))' \
  "$here/../game/main/tests" "$TK_BUILD_DIR" ctest --test-dir "$build" --output-on-failure -j "${TK_JOBS:-$(nproc)}" "$@"
