#!/usr/bin/env bash
# One network match between two runs of the menus' test program under Wine on 127.0.0.1, each
# with its own world and data in a folder of its own (NetPeerDemo.Host and NetPeerDemo.Join):
# the host hosts from its host page and starts the match with the joiner's two players and a
# computer player; the joiner finds the session, joins, plays and quits. Each run writes a trace;
# this script checks both against each other. The runs wait on each other only through the
# network and the traces (bounded waits); both are ended on any failure.
# Usage: net-peer-demo.sh MENUS_TEST_EXE   (needs a display: the test runner provides Xvfb)
set -euo pipefail
exe=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
: "${TK_BUILD_DIR:=$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)}"
export TK_BUILD_DIR
# shellcheck source=../../../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"

work=$(mktemp -d "$TK_BUILD_DIR/net-peer.XXXXXX")
pids=()
# Whatever still runs from the work folder (after a failure) is ended before it is removed.
end_leftovers() {
  local pid
  for pid in "${pids[@]}"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in $(pgrep -f -- "$work/"); do
    kill -KILL "$pid" 2>/dev/null || true
  done
}
trap 'end_leftovers; rm -rf "$work"' EXIT
fail() {
  for side in host join; do
    echo "---- $side: trace" >&2
    cat "$work/$side/trace.txt" >&2 2>/dev/null || true
    echo "---- $side: output" >&2
    tail -n 40 "$work/$side/output.txt" >&2 2>/dev/null || true
  done
  echo "FAIL: $*" >&2
  exit 1
}

# Each run starts from its own copy of the program, so that its command line names the work folder.
start_run() { # role Test other-role
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$exe" "$dir/menus_win_tests.exe"
  (cd "$dir" && TK_NET_PEER_ROLE=$1 TK_NET_PEER_FOLDER="$(winepath -w "$dir" 2>/dev/null)" \
    TK_NET_PEER_OTHER="$(winepath -w "$work/$3" 2>/dev/null)" \
    timeout 90 wine "$dir/menus_win_tests.exe" --gtest_brief=1 "--gtest_filter=NetPeerDemo.$2" \
    </dev/null >"$dir/output.txt" 2>&1) &
  pids+=($!)
}
mkdir -p "$work/host" "$work/join"
start_run host Host join
start_run join Join host

# Both runs to their end; the first that fails ends the other (the exit trap).
names=(host joiner)
left=2
for _ in $(seq 1 1000); do
  for i in 0 1; do
    [ -n "${pids[$i]}" ] || continue
    kill -0 "${pids[$i]}" 2>/dev/null && continue
    rc=0
    wait "${pids[$i]}" || rc=$?
    pids[$i]=
    left=$((left - 1))
    [ "$rc" -eq 0 ] || fail "the ${names[$i]}'s run ended with $rc"
  done
  [ "$left" -eq 0 ] && break
  sleep 0.1
done
[ "$left" -eq 0 ] || fail "the runs did not end"

# The traces without the line ends' carriage returns of the Windows runs.
tr -d '\r' <"$work/host/trace.txt" >"$work/host/trace.lf"
tr -d '\r' <"$work/join/trace.txt" >"$work/join/trace.lf"
host="$work/host/trace.lf"
join="$work/join/trace.lf"
has() { # trace line
  grep -qxF -- "$2" "$1" || fail "$(basename "$(dirname "$1")") did not trace \"$2\""
}
count() { # trace line
  grep -cxF -- "$2" "$1" || true
}

# The host shows its page; the joiner lists the session under the name the host published (the
# typed name and the game type's text) within one enumeration round.
has "$host" "page page_multiplayer_host"
has "$join" "page page_multiplayer_join"
session=$(sed -n 's/^session //p' "$host")
[ -n "$session" ] || fail "the host traced no session name"
case "$session" in *" - Nine-ball") ;; *) fail "the session name \"$session\" lacks the game type's text" ;; esac
listed=$(grep '^listed ' "$join" || true)
[ "$listed" = "listed $session round 0" ] || [ "$listed" = "listed $session round 1" ] \
  || fail "the joiner listed \"$listed\" for \"$session\""
# Selecting the row enables play; play shows the connection's messages and the pop-up, which
# the match's start closes.
has "$join" "play disabled"
has "$join" "selected play enabled"
has "$join" "message net_connecting"
has "$join" "popup_net_wait shown"
has "$join" "message net_waitstart"
has "$join" "after start popup_net_wait hidden"
# The joiner's two players in the host's match table as remote players.
has "$host" "match Ann / Network player"
has "$host" "match Bert / Network player"
# The match starts: waiting (5), then aiming (2) at the host's player index.
started=$(sed -n 's/^started index \([0-9]*\) .*/\1/p' "$host")
[ -n "$started" ] || fail "the host did not start the match"
states=$(grep '^state ' "$join" | tr '\n' '|')
case "$states" in *"state 5 index $started|state 2 index $started|"*) ;;
  *) fail "the joiner's states were $states, not 5 then 2 at index $started" ;; esac
# Both sides struck, and every shot ended with the same balls on both.
has "$host" "strike here"
has "$join" "strike here"
[ "$(grep -c '^shot ' "$host")" -ge 2 ] || fail "fewer than two shots"
diff <(grep '^shot ' "$host") <(grep '^shot ' "$join") >&2 || fail "the two sides ended a shot with other balls"
# The joiner quits: one "net_left" per player of its machine, then the waiting state and the
# in-game menu with "resumegame" disabled.
has "$join" "quit no session"
[ "$(count "$host" "message net_left Ann")" -eq 1 ] || fail "\"net_left\" for Ann not shown once"
[ "$(count "$host" "message net_left Bert")" -eq 1 ] || fail "\"net_left\" for Bert not shown once"
[ "$(grep -c '^message net_left' "$host")" -eq 2 ] || fail "\"net_left\" for another player"
tail_states=$(sed -n '/^message net_left/,$p' "$host" | grep '^state ' | head -n 1)
[ "${tail_states%% index*}" = "state 5" ] || fail "the host did not enter state 5 after the leave"
has "$host" "menu page_ingame_menu resumegame disabled"
has "$host" "host done"
echo "net peer demo: $(grep -c '^shot ' "$host") shots, session \"$session\""
