#!/usr/bin/env bash
# CTest's emulator for the Windows test programs: runs one program under Wine in the build's prefix.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exe="$1"; shift
: "${TK_BUILD_DIR:=$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)}"
export TK_BUILD_DIR
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
exec wine "$exe" "$@"
