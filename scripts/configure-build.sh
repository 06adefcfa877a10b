#!/usr/bin/env bash
# Configures a build folder of this tree with CMake when it needs it, for run-game.sh and
# run-tests.sh:
#   configure-build.sh [--log FILE] BUILD_DIR [-G GENERATOR] [-DNAME=VALUE ...]
# A folder configured already (its cache and build.ninja there) with the same generator and the
# same values is left as it is: a configure rewrites generated files, and its build re-runs CMake
# by itself when a CMakeLists.txt or a file of cmake/ changed. Any other folder is configured with
# the arguments given; CMake's output goes to standard output, or with --log to FILE, which is
# printed on standard error when the configure fails (the Windows configure's errors would
# otherwise show only in part, and its "Configuring incomplete" line not at all). A folder whose configure never ran
# to its end (it failed, as without the cross compiler, or was interrupted: a cache without
# build.ninja) is configured from scratch: its cache keeps what that run found (the host's ar, ld
# and nm in place of the toolchain's, empty optimisation flags), which CMake would not look for
# again. Only the cache and CMake's folder CMakeFiles are removed; the rest of the folder stays.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage="usage: configure-build.sh [--log FILE] BUILD_DIR [-G GENERATOR] [-DNAME=VALUE ...]"
log=
if [ "${1:-}" = "--log" ]; then
  log="${2:?$usage}"
  shift 2
fi
build="${1:?$usage}"
shift
cache="$build/CMakeCache.txt"

# Whether the cache holds entry $1 (any type) with the value $2.
cached() { # name value
  awk -v name="$1" -v value="$2" '
    index($0, name ":") == 1 || index($0, name "=") == 1 { sub(/^[^=]*=/, ""); found = ($0 == value) }
    END { exit !found }' "$cache"
}

configured() {
  [ -f "$cache" ] && [ -f "$build/build.ninja" ] || return 1
  while [ $# -gt 0 ]; do
    case "$1" in
    -G)
      cached CMAKE_GENERATOR "${2:-}" || return 1
      shift
      ;;
    -G*) cached CMAKE_GENERATOR "${1#-G}" || return 1 ;;
    -D*=*)
      local entry=${1#-D}
      local name=${entry%%=*}
      cached "${name%%:*}" "${entry#*=}" || return 1
      ;;
    *) return 1 ;; # an argument not understood here: CMake decides
    esac
    shift
  done
}

configured "$@" && exit 0
[ -f "$build/build.ninja" ] || rm -rf "$cache" "$build/CMakeFiles"
[ -n "$log" ] || exec cmake -S "$root" -B "$build" "$@"
mkdir -p "$(dirname "$log")"
cmake -S "$root" -B "$build" "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
