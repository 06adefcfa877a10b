#!/usr/bin/env bash
# Runs the data generator of a Windows build under Wine (the build's step for data/Media):
#   generate.sh PoolData.exe <scripts' Media folder> <output Media folder> <log file>
# Its output goes to the log (printed when it fails), so no Wine process holds the build's pipes.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exe="$1" media="$2" out="$3" log="$4"
# Host paths as the program opens them: drive Z: is the host's root.
if bash "$here/../scripts/wine-run.sh" "$exe" "Z:${media//\//\\}" "Z:${out//\//\\}" >"$log" 2>&1 </dev/null; then
  exit 0
fi
cat "$log" >&2
exit 1
