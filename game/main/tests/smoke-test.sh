#!/usr/bin/env bash
# Starts Pool.exe under Wine on the bundled data folder, twice:
#  1. the normal start: the program saves its loading screen and one running frame as bitmaps,
#     closes its own window (WM_CLOSE) after a few frames and must exit with 0 and an empty log;
#  2. without "ui/splash.txt": exactly one line in Storage/errorlog.txt and a non-zero exit.
# Usage: smoke-test.sh POOL_EXE DATA_DIR   (needs a display: the test runner provides Xvfb)
set -euo pipefail
exe=$(realpath "$1")
data=$(realpath "$2")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
: "${TK_BUILD_DIR:=$(cd "$(dirname "$exe")/.." && pwd)}"
export TK_BUILD_DIR
# shellcheck source=../../../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"

work=$(mktemp -d "$TK_BUILD_DIR/pool-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

layout() { # folder: the program beside its data, with a fresh Storage
  mkdir -p "$1"
  cp "$exe" "$1/Pool.exe"
  cp -r "$data/Media" "$1/Media"
  cp -r "$data/Storage" "$1/Storage"
}

# Not black: the bitmap has a good share of non-zero bytes after its header.
coloured_bytes() { tail -c +55 "$1" | tr -d '\000' | wc -c; }

# 1. Normal start.
layout "$work/game"
mkdir "$work/shots"
set +e
POOL_SMOKE_DIR=$(winepath -w "$work/shots" 2>/dev/null) POOL_SMOKE_FRAMES=20 \
  timeout 120 wine "$work/game/Pool.exe" </dev/null
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "Pool.exe exited with $rc"
for shot in loading frame; do
  f="$work/shots/$shot.bmp"
  [ -f "$f" ] || fail "no $shot.bmp"
  [ "$(head -c 2 "$f")" = "BM" ] || fail "$shot.bmp is not a bitmap"
done
[ "$(coloured_bytes "$work/shots/loading.bmp")" -gt 100000 ] || fail "the loading screen is black"
if [ -s "$work/game/Storage/errorlog.txt" ]; then
  cat "$work/game/Storage/errorlog.txt" >&2
  fail "the error log is not empty"
fi
mkdir -p "$TK_BUILD_DIR/pool-smoke-shots"
cp "$work/shots/"*.bmp "$TK_BUILD_DIR/pool-smoke-shots/"
echo "screenshots: $TK_BUILD_DIR/pool-smoke-shots"

# 2. No splash description.
layout "$work/nosplash"
rm "$work/nosplash/Media/ui/splash.txt"
set +e
POOL_SMOKE_DIR=$(winepath -w "$work/shots" 2>/dev/null) timeout 120 wine "$work/nosplash/Pool.exe" </dev/null
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a missing splash description exited with 0"
[ "$rc" -ne 124 ] || fail "a missing splash description did not end"
log="$work/nosplash/Storage/errorlog.txt"
[ -f "$log" ] || fail "no error log"
cat "$log"
[ "$(wc -l < "$log")" -eq 1 ] || fail "the error log does not hold exactly one line"
grep -q '^## [0-9][0-9]/[0-9][0-9]/[0-9][0-9] # [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ## .* # Can not open resource file "ui/splash.txt"' "$log" \
  || fail "unexpected log line"
[ "$(tail -c 2 "$log" | od -An -tx1 | tr -d " ")" = "0d0a" ] || fail "the log line does not end with CR LF"
echo "smoke test passed"
