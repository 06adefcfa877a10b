#!/usr/bin/env bash
# The soak (scripts/soak.py) counts every run and retries nothing: on a build folder of the test's
# own, whose CTest file holds an entry that passes, one that fails, one that fails in its second run
# only (it counts its runs in a file), one that is skipped and one whose program is missing, three
# rounds give each entry's passes over its runs, keep each failed run's output with Wine's error
# lines named apart, keep a game case's work folder for its failed runs only, pass the caller's
# WINEDEBUG through (the soak's own when it sets none) but not its TK_BUILD_DIR, and end with 1.
# Each entry runs once a round; the busy loops end with the soak. The script is type-checked first.
# Usage: soak-test.sh PARENT   (the test's folder is made in PARENT and removed at the end)
source "$(dirname "${BASH_SOURCE[0]}")/test-folder.sh" soak-test "${1:-}"

/usr/bin/python3 -m mypy --strict --cache-dir "$work/mypy-cache" "$root/scripts/soak.py" >"$work/mypy.log" 2>&1 ||
  { cat "$work/mypy.log" >&2; fail "scripts/soak.py does not type-check"; }

build="$work/build"
mkdir -p "$build/host"
: >"$build/host/CMakeCache.txt"
runs="$work/runs"
mkdir -p "$runs"
# Each entry notes its run in $runs; the flaky one fails in its second run; the failing one says a
# line on Wine's error channel and keeps a work folder as a game case does, and so does the flaky
# one after a long output (a game case that passes says much).
cat >"$build/host/CTestTestfile.cmake" <<EOF
add_test(host.passes "sh" "-c" "echo run >>$runs/passes; echo \\\$WINEDEBUG >$runs/winedebug; echo \\\$TK_BUILD_DIR >$runs/builddir")
add_test(host.fails "sh" "-c" "echo run >>$runs/fails; mkdir -p $work/kept.\\\$\\\$; echo the work folder is kept: $work/kept.\\\$\\\$; echo '0124:err:module:import_dll Library X.dll not found'; exit 1")
add_test(host.flaky "sh" "-c" "echo run >>$runs/flaky; seq 1000; mkdir -p $work/kept.\\\$\\\$; echo the work folder is kept: $work/kept.\\\$\\\$; [ \\\$(wc -l <$runs/flaky) -ne 2 ]")
add_test(host.skipped "sh" "-c" "exit 77")
set_tests_properties(host.skipped PROPERTIES SKIP_RETURN_CODE 77)
add_test(host.missing "$work/no-such-program")
EOF

# One of the cores this test may use (CTest may run it pinned to a few).
core=$(/usr/bin/python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
status=0
# A TK_BUILD_DIR of the caller's (the test command's Windows build, whose Wine server its Windows
# tests share) is not the soaked folder's: its rounds must not start or end that server.
TK_BUILD_DIR="$work/callers-windows" WINEDEBUG=err+module /usr/bin/python3 "$root/scripts/soak.py" --rounds 3 \
  --cores "$core" --busy 1 -R '^host\.' "$build" \
  >"$work/soak.log" 2>&1 || status=$?
show() { cat "$work/soak.log" >&2; }
[ "$status" -eq 1 ] || { show; fail "the soak ended with $status over failed runs, not 1"; }
for expected in "host.passes  3/3" "host.fails   0/3" "host.flaky   2/3" "host.skipped 0/0 (3 skipped)" \
  "host.missing 0/3"; do
  grep -qxF "$expected" "$work/soak.log" || { show; fail "no line \"$expected\""; }
done
for entry in passes fails flaky; do
  [ "$(wc -l <"$runs/$entry")" -eq 3 ] || { show; fail "host.$entry ran $(wc -l <"$runs/$entry") times in 3 rounds"; }
done
grep -q "^round 3: 2 passed, 2 failed, 1 skipped in " "$work/soak.log" || { show; fail "no line for the third round"; }

# The busy loop ran beside the rounds and ended with the soak.
group=$(sed -n 's/^soak: .* beside 1 busy loop (process group \([0-9]*\)); .*/\1/p' "$work/soak.log")
[ -n "$group" ] || { show; fail "the first line does not name the busy loops' process group"; }
! kill -0 -- "-$group" 2>/dev/null || fail "the busy loops run on after the soak"
out=$(echo "$build"/soak/*)
[ -d "$out" ] || { show; fail "no folder of the soak's output in $build/soak"; }
grep -qx "  round 2: failed after .* 0 lines of Wine's errors: $out/host.flaky.round2.log (its work folder: $out/host.flaky.round2.work)" \
  "$work/soak.log" || { show; fail "the flaky entry's failure is not named with its output and work folder"; }
grep -qx "  round 1: failed after .* 1 lines of Wine's errors: $out/host.fails.round1.log (.*)" "$work/soak.log" ||
  { show; fail "the failing entry's Wine error line is not counted"; }
grep -qxF "0124:err:module:import_dll Library X.dll not found" "$out/host.fails.round1.log" ||
  fail "the failed run's output is not kept"
[ -d "$out/host.flaky.round2.work" ] || fail "the failed run's work folder is not kept"
[ "$(echo "$work"/kept.*)" = "$work/kept.*" ] || fail "work folders left behind: $(echo "$work"/kept.*)"
grep -qxF "host.flaky   2/3" "$out/summary.txt" || fail "the summary file lacks the counts"

# The caller's WINEDEBUG reaches the tests; without one, the soak's.
[ "$(cat "$runs/winedebug")" = err+module ] || fail "the caller's WINEDEBUG did not reach the tests"
[ "$(cat "$runs/builddir")" = "$build/windows" ] ||
  fail "the rounds took the caller's Windows build $(cat "$runs/builddir"), not the soaked folder's $build/windows"
env -u WINEDEBUG /usr/bin/python3 "$root/scripts/soak.py" --rounds 1 --cores "$core" --busy 0 -R '^host\.passes$' "$build" \
  >"$work/soak2.log" 2>&1 || { cat "$work/soak2.log" >&2; fail "a soak of one entry that passes failed"; }
grep -q "WINEDEBUG=err+all,fixme-all" "$work/soak2.log" || { cat "$work/soak2.log" >&2; fail "no WINEDEBUG named"; }
[ "$(cat "$runs/winedebug")" = err+all,fixme-all ] || fail "the soak's own WINEDEBUG did not reach the tests"

echo "[${SECONDS}s] the soak counted each entry's runs, kept the failures' output and retried nothing"
