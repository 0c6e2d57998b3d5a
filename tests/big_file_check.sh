#!/usr/bin/env bash
# Searches a sparse file larger than 4 GiB with rxsearch and checks that the
# match past 4 GiB is reported at its exact position while the tool's peak
# memory stays small (it streams the file in blocks).  Not part of ctest: it
# writes a file of several GiB (sparse, so it takes almost no disk) and
# needs the fast engine to finish quickly.
#
#   tests/big_file_check.sh [SIZE] [TOOL]
#
# SIZE   size of the file: bytes, or with K, M, G (binary) — default 4G+512M.
#        A smaller size (e.g. 64M) gives a quick run of the same checks,
#        without the position past 4 GiB.
# TOOL   the rxsearch to run; default build/release/tools/rxsearch/rxsearch,
#        built through ./run when missing.
# RXSEARCH_BIG_DIR     folder for the file (default: $TMPDIR or /tmp)
# RXSEARCH_MAX_RSS_KB  the peak memory allowed, in KiB (default: 65536)
#
# The file holds a near miss in its middle and the match 1000 bytes before
# its end, so the search must read all of it.  Both a named file and the
# same file as standard input are searched.  Prints the figures measured;
# the first road also brings the file's pages into the page cache, so the
# second is the tool's own speed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size_text=${1:-4G+512M}
tool=${2:-$root/build/release/tools/rxsearch/rxsearch}
dir=${RXSEARCH_BIG_DIR:-${TMPDIR:-/tmp}}
max_rss_kb=${RXSEARCH_MAX_RSS_KB:-65536}

fail() {
  echo "big_file_check: FAIL: $*" >&2
  exit 1
}

# SIZE with K/M/G suffixes and + between terms, e.g. 4G+512M.
to_bytes() {
  local total=0 term number unit
  IFS=+ read -ra terms <<<"$1"
  for term in "${terms[@]}"; do
    [[ $term =~ ^([0-9]+)([KkMmGg]?)$ ]] || fail "bad size '$1'"
    number=${BASH_REMATCH[1]}
    unit=${BASH_REMATCH[2]}
    case $unit in
      K | k) number=$((number << 10)) ;;
      M | m) number=$((number << 20)) ;;
      G | g) number=$((number << 30)) ;;
    esac
    total=$((total + number))
  done
  echo "$total"
}

size=$(to_bytes "$size_text")
((size >= 4096)) || fail "SIZE must be at least 4096 bytes"

if [[ ! -x $tool && $tool == "$root/build/release/tools/rxsearch/rxsearch" ]]; then
  "$root/run" --version >/dev/null
fi
[[ -x $tool ]] || fail "no rxsearch at $tool"

file=$(mktemp "$dir/rxsearch_big.XXXXXX")
trap 'rm -f "$file" "$file.out" "$file.mem"' EXIT

needle='rxsearch-needle'
match_offset=$((size - 1000))
expected=$((match_offset + 1))
truncate -s "$size" "$file"
printf 'rxsearch-needl_' | dd of="$file" bs=1 seek=$((size / 2)) conv=notrunc status=none
printf '%s' "$needle" | dd of="$file" bs=1 seek="$match_offset" conv=notrunc status=none
allocated_kb=$(($(stat -c %b "$file") * $(stat -c %B "$file") / 1024))

# Runs the tool with standard input from $2 (or /dev/null), leaving its
# output in $file.out and its peak memory in KiB in $file.mem.
measure() {
  local input=$1
  shift
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%M' -o "$file.mem" "$tool" "$@" <"$input" >"$file.out" || true
  else
    # Without GNU time: sample the high-water mark from /proc while it runs.
    "$tool" "$@" <"$input" >"$file.out" &
    local pid=$! peak=0 now
    while kill -0 "$pid" 2>/dev/null; do
      now=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
      [[ -n $now ]] && ((now > peak)) && peak=$now
      sleep 0.05
    done
    wait "$pid" || true
    echo "$peak" >"$file.mem"
  fi
}

echo "big_file_check: $size bytes ($size_text; $allocated_kb KiB on disk), match expected at $expected"
for road in file stdin; do
  start=$(date +%s.%N)
  if [[ $road == file ]]; then
    measure /dev/null --no-progress "$needle" "$file"
  else
    measure "$file" --no-progress "$needle"
  fi
  end=$(date +%s.%N)
  got=$(cat "$file.out")
  rss_kb=$(tail -n 1 "$file.mem")
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  rate=$(awk -v s="$size" -v t="$seconds" 'BEGIN { if (t > 0) printf "%.0f", s / t / 1048576; else print "-" }')
  echo "big_file_check: $road: position $got, $seconds s ($rate MiB/s), peak memory $rss_kb KiB"
  [[ $got == "$expected" ]] || fail "$road: expected position $expected, got '$got'"
  ((rss_kb < max_rss_kb)) || fail "$road: peak memory $rss_kb KiB is not below $max_rss_kb KiB"
done
if ((expected > (1 << 32))); then
  echo "big_file_check: OK (exact position past 4 GiB, memory below $max_rss_kb KiB)"
else
  echo "big_file_check: OK (memory below $max_rss_kb KiB; the file is too small to test positions past 4 GiB)"
fi
