#!/usr/bin/env bash
# Builds the benchmarks as release and prints every figure of the README's performance table
# with its ratio to the baseline measured in the same run.
#
#   scripts/bench.sh [BUILD_DIR] [--rounds]   (default build-bench)
#
# Each table is the median of several paired rounds with the lowest and highest in
# brackets; run the script a few times and quote the medians of its runs with their spread.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
jobs=${VELT_JOBS:-2}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_BENCH=ON -DVELT_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target bench_draw bench_scene bench_image bench_interp bench_compile >/dev/null
b="$build/bench"
# The draw, scene and image programs print their paired tables after Google Benchmark's own
# list; an empty filter leaves only the tables.
"$b/bench_draw" --benchmark_filter='^$' 2> >(grep -v 'Failed to match' >&2)
"$b/bench_scene" --benchmark_filter='^$' 2> >(grep -v 'Failed to match' >&2)
"$b/bench_image" --benchmark_filter='^$' 2> >(grep -v 'Failed to match' >&2)
echo
echo "Script interpreter and compiler:"
"$b/bench_interp" --benchmark_min_time=0.5 2>/dev/null
"$b/bench_compile" 2>/dev/null
