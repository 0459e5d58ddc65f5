#!/usr/bin/env bash
# Builds everything with warnings as errors and with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every test through ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
build="$root/build-check"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVELT_WERROR=ON -DVELT_SANITIZE=ON \
  -DVELT_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
