#!/usr/bin/env bash
# Runs CTest over a build tree with one persistent Wine server for all Windows test programs.
# Wine's service processes would otherwise inherit a test's output pipe and keep CTest waiting,
# and every test program would pay for a Wine start-up of its own.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$1"; shift
: "${TK_BUILD_DIR:=$build/windows}"
export TK_BUILD_DIR
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"

wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null
ctest --test-dir "$build" --output-on-failure -j "${TK_JOBS:-$(nproc)}" "$@"
rc=$?
wineserver -k >/dev/null 2>&1 </dev/null || true
exit $rc
