#!/usr/bin/env bash
# Whole-process figures of rxsearch on pipes, side by side with ripgrep and
# GNU grep: a 1 GiB pipe of prose lines from a generator with the match at
# its very end and at its very start, and an endless `yes`; then every
# match of a common word in a 1 GiB file and pipe (--all, --count against
# ripgrep's -o -b and --count-matches).  For each run
# the wall time of the whole pipeline and the peak resident memory of the
# searching process alone (GNU time's %M) are taken; the medians of RUNS
# runs (default 5), interleaved, are printed as a Markdown table.
#
#   bench/pipes.sh [RXSEARCH] [RUNS] > table.md
set -euo pipefail
rx=${1:-build/release/tools/rxsearch/rxsearch}
runs=${2:-5}
line='the quick brown fox jumps over the lazy dog'
at_end="{ yes '$line' | head -c 1073741824; echo needle; }"
at_start="{ echo needle; yes '$line' | head -c 1073741824; }"
declare -A command=(
  [rxsearch]="$rx needle"
  [rg]="rg -m1 -b -o needle"
  [grep]="grep -m1 -b -o needle"
)
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# One run: "SECONDS KIB" of `GENERATOR | TOOL`.
measure() {
  local generator=$1 tool=$2 start end
  start=$(date +%s.%N)
  bash -c "$generator | /usr/bin/time -o '$tmp' -f '%M' $tool >/dev/null" || true
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc) $(tail -1 "$tmp")"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "| workload | tool | time (median of $runs) | peak memory |"
echo "|---|---|---|---|"
for workload in at_end at_start; do
  declare -A times=() kibs=()
  for ((r = 0; r < runs; r++)); do
    for tool in $(printf '%s\n' rxsearch rg grep | shuf); do
      read -r s k < <(measure "${!workload}" "${command[$tool]}")
      times[$tool]+="$s "
      kibs[$tool]+="$k "
    done
  done
  for tool in rxsearch rg grep; do
    s=$(tr ' ' '\n' <<<"${times[$tool]}" | grep . | median)
    k=$(tr ' ' '\n' <<<"${kibs[$tool]}" | grep . | median)
    printf '| 1 GiB pipe, match %s | %s | %.3f s | %.1f MiB |\n' \
      "${workload/at_/at the }" "$tool" "$s" "$(echo "$k / 1024" | bc -l)"
  done
done
generator_alone=$(for ((r = 0; r < runs; r++)); do
  start=$(date +%s.%N); bash -c "$at_end > /dev/null"; end=$(date +%s.%N)
  echo "$end - $start" | bc; done | median)
printf '| the generator alone (into /dev/null) | – | %.3f s | – |\n' "$generator_alone"
yes_times=$(for ((r = 0; r < runs; r++)); do measure "yes" "$rx y" | cut -d' ' -f1; done | median)
yes_kib=$(measure "yes" "$rx y" | cut -d' ' -f2)
printf '| yes \\| rxsearch y | rxsearch | %.3f s | %.1f MiB |\n' "$yes_times" \
  "$(echo "$yes_kib / 1024" | bc -l)"

# Listings: every "fox" of the same 1 GiB of lines (one per line), in a
# cached file and through a pipe.
file=$(mktemp)
trap 'rm -f "$tmp" "$file"' EXIT
bash -c "yes '$line' | head -c 1073741824" > "$file"
cat "$file" > /dev/null
declare -A listing=(
  ["rxsearch --all"]="$rx --all fox $file"
  ["rg -o -b"]="rg -o -b fox $file"
  ["rxsearch --count"]="$rx --count fox $file"
  ["rg --count-matches"]="rg --count-matches fox $file"
  ["rxsearch --all (pipe)"]="$rx --all fox"
  ["rg -o -b (pipe)"]="rg -o -b fox"
)
order=("rxsearch --all" "rg -o -b" "rxsearch --count" "rg --count-matches" "rxsearch --all (pipe)"
  "rg -o -b (pipe)")
declare -A ltimes=() lkibs=()
for ((r = 0; r < runs; r++)); do
  for name in "${order[@]}"; do
    if [[ $name == *"(pipe)"* ]]; then generator="cat $file"; else generator="true"; fi
    read -r s k < <(measure "$generator" "${listing[$name]}")
    ltimes[$name]+="$s "
    lkibs[$name]+="$k "
  done
done
for name in "${order[@]}"; do
  s=$(tr ' ' '\n' <<<"${ltimes[$name]}" | grep . | median)
  k=$(tr ' ' '\n' <<<"${lkibs[$name]}" | grep . | median)
  printf '| every fox of 1 GiB (24 403 223 matches) | %s | %.3f s | %.1f MiB |\n' "$name" "$s" \
    "$(echo "$k / 1024" | bc -l)"
done
