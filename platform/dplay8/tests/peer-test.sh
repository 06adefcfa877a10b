#!/usr/bin/env bash
# Starts the partner process, then the peer test program, both under Wine and on 127.0.0.1 only;
# the test program drives the partner over a control connection whose port the partner writes
# into a file. Bounded in time: the partner ends itself after 150 s, the test program is stopped
# after 200 s, and the partner is stopped when the test program ends.
# Usage: peer-test.sh TEST_EXE PARTNER_EXE   (TK_GTEST_ARGS replaces --gtest_brief=1, for example
# with a --gtest_filter)
set -euo pipefail
tests=$(realpath "$1")
partner=$(realpath "$2")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
: "${TK_BUILD_DIR:=$(cd "$(dirname "$tests")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)}"
export TK_BUILD_DIR
# shellcheck source=../../../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"

work=$(mktemp -d "$TK_BUILD_DIR/dplay8-test.XXXXXX")
partner_pid=
cleanup() {
  if [ -n "$partner_pid" ]; then
    kill "$partner_pid" 2>/dev/null || true
    wait "$partner_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

timeout 160 wine "$partner" "$(winepath -w "$work/port" 2>/dev/null)" </dev/null &
partner_pid=$!
for _ in $(seq 1 600); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || { echo "FAIL: the partner process did not start" >&2; exit 1; }

TK_DPLAY8_PARTNER=$(cat "$work/port") timeout 200 wine "$tests" ${TK_GTEST_ARGS:---gtest_brief=1} </dev/null
