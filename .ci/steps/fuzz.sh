#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time on a copy of its committed
# seed corpus.  A crash fails the run and leaves its input in fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${RX_FUZZ_SECONDS:-60}
cmake --workflow --preset fuzz >/dev/null
mkdir -p fuzz/crashes
status=0
for target in search form resources package rxsearch; do
  work=$(mktemp -d)
  cp fuzz/corpus/"$target"/* "$work"/
  if ! build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$PWD"/fuzz/crashes/"$target"- "$work" >"$work.log" 2>&1; then
    # The whole log is kept: a failure without a sanitizer report (a signal
    # from outside, the fuzzer's own limits) says why only there.
    cp "$work.log" fuzz/crashes/"$target".log
    echo "fuzz: $target FAILED; reproducer and log in fuzz/crashes/; the log ends:"
    tail -n 20 "$work.log" | sed 's/^/  /'
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work.log" | grep -o '[0-9]*$' || echo 0)
  echo "fuzz: $target: $runs executions in ${seconds}s"
  rm -rf "$work" "$work.log"
done
exit $status
