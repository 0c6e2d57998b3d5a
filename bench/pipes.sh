#!/usr/bin/env bash
# Whole-process figures of rxsearch on pipes, side by side with ripgrep and
# GNU grep: a 1 GiB pipe of prose lines from a generator with the match at
# its very end and at its very start, and an endless `yes`; then every
# match of a common word in a 1 GiB file and pipe (--all, --count against
# ripgrep's -o -b and --count-matches), and of common patterns in prose and
# a log.  For each run
# the wall time of the whole pipeline and the peak resident memory of the
# searching process alone (GNU time's %M) are taken; the medians of RUNS
# runs (default 5), interleaved, are printed as a Markdown table.
#
#   bench/pipes.sh [RXSEARCH] [RUNS] [ENGINE_BENCH] > table.md
#
# ENGINE_BENCH (default build/bench/bench/engine_bench) generates the prose
# and the log of the further listing rows; they are left out without it.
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

# Listings: every match of a common pattern in a 1 GiB file, cached, and
# through `cat FILE |`, side by side with ripgrep (-o -b, --count-matches);
# rxsearch with -c where ripgrep matches case exactly.  Each block of rows
# is run RUNS times, interleaved, and the medians are printed.
#   listing LABEL FILE NAME COMMAND [NAME COMMAND ...]   (a NAME ending in
#   "(pipe)" is fed by cat FILE)
listing() {
  local label=$1 file=$2 r i name generator s k
  shift 2
  local -a names=() commands=()
  while (($#)); do names+=("$1"); commands+=("$2"); shift 2; done
  local -A ltimes=() lkibs=()
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      name=${names[$i]}
      if [[ $name == *"(pipe)"* ]]; then generator="cat $file"; else generator="true"; fi
      read -r s k < <(measure "$generator" "${commands[$i]}")
      ltimes[$name]+="$s "
      lkibs[$name]+="$k "
    done
  done
  for name in "${names[@]}"; do
    s=$(tr ' ' '\n' <<<"${ltimes[$name]}" | grep . | median)
    k=$(tr ' ' '\n' <<<"${lkibs[$name]}" | grep . | median)
    printf '| %s | %s | %.3f s | %.1f MiB |\n' "$label" "$name" "$s" "$(echo "$k / 1024" | bc -l)"
  done
}

file=$(mktemp)
prose=$(mktemp)
log=$(mktemp)
trap 'rm -f "$tmp" "$file" "$prose" "$log"' EXIT
bash -c "yes '$line' | head -c 1073741824" > "$file"
cat "$file" > /dev/null
foxes=$(rg --count-matches fox "$file")
listing "every fox of 1 GiB ($foxes matches)" "$file" \
  "rxsearch --all" "$rx --all fox $file" "rg -o -b" "rg -o -b fox $file" \
  "rxsearch --count" "$rx --count fox $file" "rg --count-matches" "rg --count-matches fox $file" \
  "rxsearch --all (pipe)" "$rx --all fox" "rg -o -b (pipe)" "rg -o -b fox" \
  "rxsearch --count (pipe)" "$rx --count fox" "rg --count-matches (pipe)" "rg --count-matches fox"

# Prose and a log from the engine benchmark's generators, when it is built.
engine_bench=${3:-build/bench/bench/engine_bench}
if [[ -x $engine_bench ]]; then
  rm -f "$file"
  "$engine_bench" --generate=prose --size-mib=1024 --out="$prose" > /dev/null
  "$engine_bench" --generate=log --size-mib=1024 --out="$log" > /dev/null
  cat "$prose" "$log" > /dev/null
  n=$(rg --count-matches the "$prose")
  listing "every «the» of 1 GiB of prose ($n matches)" "$prose" \
    "rxsearch -c --all" "$rx -c --all the $prose" "rg -o -b" "rg -o -b the $prose" \
    "rxsearch -c --count" "$rx -c --count the $prose" "rg --count-matches" "rg --count-matches the $prose" \
    "rxsearch -c --all (pipe)" "$rx -c --all the" "rg -o -b (pipe)" "rg -o -b the"
  n=$(rg -i --count-matches the "$prose")
  listing "every «the», any case, of 1 GiB of prose ($n matches)" "$prose" \
    "rxsearch --count" "$rx --count the $prose" "rg -i --count-matches" "rg -i --count-matches the $prose"
  n=$(rg --count-matches '[a-z]+ing' "$prose")
  listing "every «[a-z]+ing» of 1 GiB of prose ($n matches)" "$prose" \
    "rxsearch -c --all" "$rx -c --all '[a-z]+ing' $prose" "rg -o -b" "rg -o -b '[a-z]+ing' $prose" \
    "rxsearch -c --count" "$rx -c --count '[a-z]+ing' $prose" \
    "rg --count-matches" "rg --count-matches '[a-z]+ing' $prose"
  n=$(rg --count-matches '[0-9]+' "$log")
  listing "every «[0-9]+» of a 1 GiB log ($n matches)" "$log" \
    "rxsearch --all" "$rx --all '[0-9]+' $log" "rg -o -b" "rg -o -b '[0-9]+' $log" \
    "rxsearch --count" "$rx --count '[0-9]+' $log" "rg --count-matches" "rg --count-matches '[0-9]+' $log" \
    "rxsearch --all (pipe)" "$rx --all '[0-9]+'" "rg -o -b (pipe)" "rg -o -b '[0-9]+'"
fi
