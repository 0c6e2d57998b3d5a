#!/usr/bin/env bash
# Builds the engine benchmark (Release, with every peer library found on
# this machine), runs it once, and writes bench/RESULTS.md (tables and the
# targets) and bench/results.png (a chart) from its JSON output.  The five
# repetitions of every benchmark are interleaved at random, so that a slow
# spell of a shared machine falls on every engine alike.
#
#   bench/run.sh [benchmark flags...]      e.g. --benchmark_filter=literal
#
# RX_BENCH_BUILD       build folder (default: build/bench, the bench preset's)
# RX_BENCH_STREAM_MIB  size of the file searched as a stream, in MiB
#                      (default 1024; 0 leaves the stream workload out)
# The stream file is made once in bench/out/ (ignored by git).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RX_BENCH_BUILD:-$root/build/bench}
stream_mib=${RX_BENCH_STREAM_MIB:-1024}
out=$root/bench/out

if ! command -v cmake >/dev/null || ! command -v python3 >/dev/null; then
  echo "run.sh: cmake and python3 are needed" >&2
  exit 2
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRX_BUILD_BENCH=ON \
  -DRX_BUILD_TESTS=OFF -DRX_BUILD_TOOLS=OFF -DRX_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target engine_bench
mkdir -p "$out"

"$build/bench/engine_bench" --stream-file="$out/stream.bin" --stream-mib="$stream_mib" \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/results.json" --benchmark_out_format=json "$@" \
  2> >(tee "$out/notes.txt" >&2)
wait

# The chart wants matplotlib: take the first python3 that has it (a
# version manager's python3 may not see the system's packages).
python=python3
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then
    python=$candidate
    break
  fi
done
"$python" "$root/bench/report.py" "$out/results.json" "$out/notes.txt" \
  "$root/bench/RESULTS.md" "$root/bench/results.png"
echo "run.sh: wrote bench/RESULTS.md and bench/results.png"
