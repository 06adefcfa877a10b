#!/usr/bin/env bash
# Builds the benchmarks without sanitizers (optimised) and runs them all, or those named.
#   scripts/bench.sh [BENCHMARK ...]   extra Google Benchmark flags go in BENCH_ARGS
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${TK_BUILD_DIR_ROOT:-$root/build}/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK_SANITIZE=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The benchmark programs and what they link, none of the tests (the target `benchmarks`).
  cmake --build "$build" --target benchmarks
  mapfile -t targets < <(find "$build/bench" -maxdepth 1 -type f -perm -u+x -printf '%f\n' | sort)
else
  cmake --build "$build" --target "${targets[@]}"
fi
for t in "${targets[@]}"; do
  echo "== $t"
  "$build/bench/$t" ${BENCH_ARGS:-}
done
