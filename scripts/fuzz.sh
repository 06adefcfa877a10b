#!/usr/bin/env bash
# Coverage-guided fuzzing of one fuzz target with clang's libFuzzer, under ASan and UBSan.
#   scripts/fuzz.sh                 lists the fuzz targets
#   scripts/fuzz.sh TARGET [SECONDS] fuzzes TARGET (default 60 s) starting from its seed corpus
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" --fuzz
build="${TK_BUILD_DIR_ROOT:-$root/build}/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_LIBFUZZER=ON \
  -DTK_BENCHMARKS=OFF >/dev/null
if [ $# -eq 0 ]; then
  ls "$build/fuzzers" | sed -n 's/\.corpus$//p'
  exit 0
fi
target="$1"; seconds="${2:-60}"
cmake --build "$build" --target "$target"
work="$build/corpus-$target" # what libFuzzer finds goes here; the seed corpus stays untouched
mkdir -p "$work"
args=("$work")
seed=$(cat "$build/fuzzers/$target.corpus" 2>/dev/null || true)
[ -n "$seed" ] && [ -d "$seed" ] && args+=("$seed")
"$build/fuzzers/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${args[@]}"
