#!/usr/bin/env bash
# Fuzzes every target of fuzz/ with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), one after the other, for a given time each.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 600 seconds, every target)
#
# Each target starts from its kept inputs (tests/fuzz_inputs/<target>/) and a corpus of its
# own in build-fuzz/corpus-<target>/ that grows from run to run. A finding is written to
# build-fuzz/finding-<target>-* and the script ends with status 1; mend the fault, then copy
# the input into tests/fuzz_inputs/<target>/ so ctest replays it from then on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: installing clang" >&2
  apt-get update -qq && apt-get install -y -qq clang >/dev/null
fi
"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DVELT_LIBFUZZER=ON -DVELT_SANITIZE=ON -DVELT_TESTS=ON -DVELT_BENCH=OFF >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/fuzz_*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
summary=""
for t in "${targets[@]}"; do
  corpus="$build/corpus-$t"
  mkdir -p "$corpus"
  log="$build/fuzz-$t.log"
  echo "fuzz.sh: $t for ${seconds}s" >&2
  if "$build/fuzz/fuzz_$t" "$corpus" "$root/tests/fuzz_inputs/$t" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/finding-$t-" \
      >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING (see $log)"
    status=1
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  summary+="$(printf '%-16s %12s runs in %ss  %s' "$t" "${runs:-?}" "$seconds" "$result")"$'\n'
done
printf '%s' "$summary"
exit $status
