#!/usr/bin/env bash
# Runs CTest over a build tree with one persistent Wine server for all Windows test programs, so
# that every test program does not pay for a Wine start-up of its own.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$1"; shift
: "${TK_BUILD_DIR:=$build/windows}"
export TK_BUILD_DIR
# shellcheck source=wine-env.sh
. "$here/wine-env.sh"

# The Wine server makes the sockets of every Windows test program. As root it runs in a network
# namespace of its own with only the loopback interface, so that the network tests (whose session
# searches ask every local network's broadcast address) reach nothing beyond this computer's tests.
# A server left from the build ends first.
timeout 20 wineserver -w >/dev/null 2>&1 </dev/null || true
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  unshare -n sh -c 'ip link set lo up && exec wineserver -p' >/dev/null 2>&1 </dev/null
else
  wineserver -p >/dev/null 2>&1 </dev/null
fi
# Every Windows call that waits goes through the one Wine server. It runs in a session of its own,
# and with the kernel's per-session scheduling (autogroup) a CPU hog on the same cores can leave it
# a percent of a core: the programs then stop for minutes. Its session gets a higher priority
# (as root; otherwise it stays as it is).
for pid in $(pgrep -f '[w]ineserver' || true); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
    echo -10 >"/proc/$pid/autogroup" 2>/dev/null || true
  fi
done
wine wineboot >/dev/null 2>&1 </dev/null
# Wine starts its service processes (services, rpcss, plugplay, ...) with the first program and
# ends them with the last one. Started by a test program, they would hold that test's output pipe
# open, and CTest would wait for them until every other Windows test had ended. A program of our
# own, without output, waits on a pipe for the whole run, so the services start once, from it.
# CTest starts only once the keeper runs (it says so first): a test program started beside it
# could be the one that starts the services, and would then wait out its timeout.
keep_dir=$(mktemp -d)
mkfifo "$keep_dir/keep"
wine cmd /c "echo keeper up& set /p line=" <"$keep_dir/keep" >"$keep_dir/said" 2>/dev/null &
keeper=$!
exec 9>"$keep_dir/keep"
for _ in $(seq 1 1200); do
  grep -q "keeper up" "$keep_dir/said" 2>/dev/null && break
  kill -0 "$keeper" 2>/dev/null || break
  sleep 0.1
done
grep -q "keeper up" "$keep_dir/said" 2>/dev/null || echo "ctest-with-wine.sh: the keeper of Wine's services did not start" >&2
ctest --test-dir "$build" --output-on-failure -j "${TK_JOBS:-$(nproc)}" "$@"
rc=$?
exec 9>&- # the keeper reads the end of its input and ends; the server's end takes it too
wineserver -k >/dev/null 2>&1 </dev/null || true
wait "$keeper" 2>/dev/null || true
rm -rf "$keep_dir"
exit $rc
