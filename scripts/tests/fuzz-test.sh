#!/usr/bin/env bash
# A fuzzing run stops at its first fault and keeps the input: scripts/fuzz.sh, in a build folder of
# its own, fuzzes a target whose every input is undefined behaviour (planted_fault_fuzz.cpp). The
# run must end with a non-zero status and UBSan's report, and fuzz.sh's last line must name the
# input kept in findings-planted_fault_fuzz/, which makes the target fail again when replayed.
# Usage: fuzz-test.sh PARENT   (the test's folder is made in PARENT and removed at the end)
source "$(dirname "${BASH_SOURCE[0]}")/test-folder.sh" fuzz-test "${1:-}"
target=planted_fault_fuzz
findings="$work/fuzz/findings-$target"

echo "[${SECONDS}s] fuzzing $target for at most 30 s"
status=0
TK_BUILD_DIR_ROOT="$work" bash "$root/scripts/fuzz.sh" "$target" 30 >"$work/fuzz.log" 2>&1 || status=$?
show() { tail -n 30 "$work/fuzz.log" >&2; }
[ "$status" -ne 0 ] || { show; fail "fuzz.sh ended with status 0 over a fault"; }
grep -q "runtime error: signed integer overflow" "$work/fuzz.log" || { show; fail "no report of the planted fault"; }
line=$(tail -n 1 "$work/fuzz.log")
[[ "$line" == "fuzz.sh: $target found a fault (status $status); its input: $findings/crash-"* ]] ||
  { show; fail "the last line does not name the kept input"; }
kept=${line##*: }
[ -f "$kept" ] || { show; fail "the input named, $kept, is not there"; }
[ "$(ls "$findings" | wc -l)" -eq 1 ] || { ls -la "$findings" >&2; fail "more than the one input kept"; }

echo "[${SECONDS}s] replaying the kept input"
"$work/fuzz/fuzzers/$target" "$kept" >"$work/replay.log" 2>&1 &&
  { cat "$work/replay.log" >&2; fail "the kept input does not fail again"; }
grep -q "runtime error: signed integer overflow" "$work/replay.log" ||
  { cat "$work/replay.log" >&2; fail "the kept input does not bring the report back"; }
echo "[${SECONDS}s] the run stopped at the fault with status $status and kept its input"
