#!/usr/bin/env bash
# Coverage-guided fuzzing of one fuzz target with clang's libFuzzer, under ASan and UBSan.
#   scripts/fuzz.sh                 lists the fuzz targets
#   scripts/fuzz.sh TARGET [SECONDS] fuzzes TARGET (default 60 s) starting from its seed corpus
# The run stops at the first fault: a sanitizer's report, a crash, a leak, an input that takes more
# than 10 s or 2 GB. libFuzzer keeps that input in build/fuzz/findings-TARGET/ (crash-*, leak-*,
# timeout-*, oom-*), a line names it, and the script ends with libFuzzer's non-zero status. A run
# that finds nothing ends with status 0.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${TK_BUILD_DIR_ROOT:-$root/build}/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_LIBFUZZER=ON \
  -DTK_BENCHMARKS=OFF >/dev/null
if [ $# -eq 0 ]; then
  ls "$build/fuzzers" | sed -n 's/\.corpus$//p'
  exit 0
fi
target="$1"; seconds="${2:-60}"
cmake --build "$build" --target "$target"
work="$build/corpus-$target"       # what libFuzzer finds goes here; the seed corpus stays untouched
findings="$build/findings-$target" # the input of each fault found
mkdir -p "$work" "$findings"
args=("$work")
seed=$(cat "$build/fuzzers/$target.corpus" 2>/dev/null || true)
[ -n "$seed" ] && [ -d "$seed" ] && args+=("$seed")
started="$findings/.started"
touch "$started"
status=0
"$build/fuzzers/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "${args[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  kept=$(find "$findings" -maxdepth 1 -type f -newer "$started" ! -name .started | sort)
  echo "fuzz.sh: $target found a fault (status $status); its input: ${kept:-none kept}" >&2
fi
rm -f "$started"
exit "$status"
