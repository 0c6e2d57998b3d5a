#!/usr/bin/env bash
# Whole-process comparison of rxsearch with ripgrep and GNU grep: one 1 GiB
# generated log (cached in memory), 2 000 files of 512 KiB (one job and 8),
# the same 1 GiB through a pipe, the file and the 2 000 files cold (dropped
# from the page cache before each run), and rxsearch's -p against
# --no-progress.
# Times come from hyperfine (median, min and max of the runs), peak memory
# from /usr/bin/time (the largest resident set of the processes run).
#
#   bench/cli.sh                writes bench/out/cli.tsv (read by report.py)
#
# RX_BENCH_BUILD   build folder holding engine_bench and rxsearch
#                  (default: build/bench)
# RX_CLI_RUNS      timed runs per command (default 5, after one warm-up)
# RX_CLI_MIB       size of the one file and of the pipe (default 1024)
# RX_CLI_FILES     number of 512 KiB files (default 2000)
# RX_CLI_BEFORE    another rxsearch (an earlier build): each rxsearch row is
#                  also timed with it, in the same hyperfine run, and written
#                  to bench/out/cli-before.tsv (the same columns)
#
# What is compared: rxsearch prints the position of the first match of each
# input (or 0) and stops there (its output, one number, is kept); grep and ripgrep are run with -q on one
# input (stop at the first match, print nothing) and with -l on many (the
# names of the files that match: each file is read up to its first match),
# so that every tool reads the same bytes.  Case: rxsearch is given -c for the exact workloads; grep and
# ripgrep are exact by default and get -i for the others.  Every tool runs
# with LC_ALL=C (bytes, as rxsearch reads them).  grep's and ripgrep's "."
# does not match a line break, so «ERROR.*timeout» is a one-line match for
# them and a match from the first ERROR for rxsearch; all three must still
# read the whole file, as the one line holding «timeout» is the last.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RX_BENCH_BUILD:-$root/build/bench}
runs=${RX_CLI_RUNS:-5}
mib=${RX_CLI_MIB:-1024}
count=${RX_CLI_FILES:-2000}
out=$root/bench/out
rx=$build/tools/rxsearch/rxsearch
before=${RX_CLI_BEFORE:-}
gen=$build/bench/engine_bench
export LC_ALL=C

for tool in hyperfine rg grep /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "cli.sh: $tool is needed (bench/run.sh installs it)" >&2; exit 2; }
done
[[ -x $rx && -x $gen ]] || { echo "cli.sh: build rxsearch and engine_bench first (bench/run.sh)" >&2; exit 2; }

mkdir -p "$out"
big=$out/log-$mib.log
files=$out/files-$count
if [[ ! -s $big ]]; then
  echo "cli.sh: making $big ($mib MiB log)" >&2
  "$gen" --generate=log --size-mib="$mib" --out="$big"
fi
if [[ ! -d $files || $(find "$files" -type f | wc -l) -ne $count ]]; then
  echo "cli.sh: making $files ($count files of 512 KiB)" >&2
  rm -rf "$files" && mkdir -p "$files"
  "$gen" --generate=log --size-mib=$((count / 2)) --out="$out/files.log"
  split -b 524288 -d -a 4 "$out/files.log" "$files/part-"
  rm -f "$out/files.log"
fi
gib="$mib MiB"
[[ $mib == 1024 ]] && gib="1 GiB"
nfiles=$count
[[ $count == 2000 ]] && nfiles="2 000"
cat "$big" >/dev/null  # into the page cache
find "$files" -type f -exec cat {} + >/dev/null

tsv=$out/cli.tsv
before_tsv=$out/cli-before.tsv
printf 'scenario\ttool\tcommand\tmedian_s\tmin_s\tmax_s\tpeak_kib\tanswer\n' >"$tsv"
[[ -n $before ]] && cp "$tsv" "$before_tsv"

# answer_and_peak COMMAND PREPARE: one run for the answer, one for the peak
# memory; prints "PEAK<tab>ANSWER".
answer_and_peak() {
  local cmd=$1 prepare=$2 answer peak file
  [[ -n $prepare ]] && bash -c "$prepare"
  answer=$(bash -c "$cmd" 2>/dev/null | head -c 200 | tr '\n\t' '  ' || true)
  [[ -n $answer ]] || answer="status $(bash -c "$cmd" >/dev/null 2>&1; echo $?)"
  file=$(mktemp)
  [[ -n $prepare ]] && bash -c "$prepare"
  /usr/bin/time -f '%M' -o "$file" bash -c "$cmd" >/dev/null 2>&1 || true
  peak=$(tail -1 "$file")
  rm -f "$file"
  printf '%s\t%s\n' "$peak" "$answer"
}

# measure SCENARIO TOOL COMMAND [PREPARE]: one run for the answer and the
# peak memory, then hyperfine; PREPARE runs before each run (and before the
# first two).  With RX_CLI_BEFORE, an rxsearch row is timed with the other
# rxsearch too, in the same hyperfine run, right after.
measure() {
  local scenario=$1 tool=$2 cmd=$3 prepare=${4:-} json first second=
  local -a hyper=() commands=("$3")
  [[ -n $prepare ]] && hyper=(--prepare "$prepare")
  first=$(answer_and_peak "$cmd" "$prepare")
  if [[ -n $before && $tool == rxsearch* ]]; then
    commands+=("${cmd//$rx/$before}")
    second=$(answer_and_peak "${commands[1]}" "$prepare")
  fi
  json=$(mktemp)
  hyperfine -i --warmup 1 --runs "$runs" "${hyper[@]}" --export-json "$json" --style none \
    "${commands[@]}" >/dev/null 2>&1 || true
  python3 - "$json" "$scenario" "$tool" "$tsv" "$before_tsv" "$first" "$second" \
    "${commands[@]}" <<'EOF'
import json, sys
path, scenario, tool, tsv, before_tsv, first, second = sys.argv[1:8]
results = json.load(open(path))["results"]
for r, cmd, measured, out in zip(results, sys.argv[8:], [first, second], [tsv, before_tsv]):
    peak, answer = measured.split("\t", 1)
    with open(out, "a") as f:
        print("\t".join([scenario, tool, cmd, f"{r['median']:.4f}", f"{r['min']:.4f}",
                         f"{r['max']:.4f}", peak, answer]), file=f)
EOF
  rm -f "$json"
  echo "cli.sh: $scenario / $tool done" >&2
}

# One 1 GiB file: name, rxsearch case option, grep/rg case option, pattern.
while IFS='|' read -r name rxcase gcase pattern; do
  measure "$gib file: $name" rxsearch "$rx $rxcase --no-progress '$pattern' $big"
  measure "$gib file: $name" ripgrep "rg -q $gcase '$pattern' $big"
  measure "$gib file: $name" grep "grep -E -q $gcase '$pattern' $big"
done <<'EOF'
«Exception» (absent)|-c||Exception
«mathematics» (absent)|-c||mathematics
«ERROR.*timeout»|-c||ERROR.*timeout
dotted quad|-c||[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+
«status=5[0-9][0-9]»|-c||status=5[0-9][0-9]
«connection reset» ignoring case|-i|-i|connection reset
«[a-z]+ingq» (absent)|-c||[a-z]+ingq
EOF

# 2 000 files of 512 KiB.
for pattern in Exception 'connection reset'; do
  if [[ $pattern == Exception ]]; then rxcase=-c gcase=; else rxcase=-i gcase=-i; fi
  s="$nfiles files: «$pattern»"
  measure "$s, 1 job" rxsearch "$rx $rxcase --no-progress -j 1 '$pattern' $files/* >/dev/null"
  measure "$s, 1 job" ripgrep "rg -l -j 1 $gcase '$pattern' $files/* >/dev/null"
  measure "$s, 1 job" grep "grep -l $gcase '$pattern' $files/* >/dev/null"
  measure "$s, 8 jobs" rxsearch "$rx $rxcase --no-progress -j 8 '$pattern' $files/* >/dev/null"
  measure "$s, 8 jobs" ripgrep "rg -l -j 8 $gcase '$pattern' $files/* >/dev/null"
  measure "$s, 8 jobs" "grep (xargs -P 8)" \
    "ls -d $files/* | xargs -P 8 -n 250 grep -l $gcase '$pattern' >/dev/null"
done

# The 1 GiB file through a pipe: no match, and a match in the first line.
for pattern in Exception 'svc='; do
  s="$gib pipe: «$pattern»"
  measure "$s" rxsearch "cat $big | $rx -c --no-progress '$pattern'"
  measure "$s" ripgrep "cat $big | rg -q '$pattern'"
  measure "$s" grep "cat $big | grep -q '$pattern'"
done

# Cold: the files dropped from the page cache before every run (dd's
# nocache drops the cache of that one file only; no privileges needed).
drop_big="dd if=$big iflag=nocache count=0 status=none"
drop_files="for f in $files/*; do dd if=\$f iflag=nocache count=0 status=none; done"
for pattern in Exception '[a-z]+ingq'; do
  s="$gib file, cold: «$pattern»"
  measure "$s" rxsearch "$rx -c --no-progress '$pattern' $big" "$drop_big"
  measure "$s" ripgrep "rg -q '$pattern' $big" "$drop_big"
  measure "$s" grep "grep -E -q '$pattern' $big" "$drop_big"
done
s="$nfiles files, cold: «Exception», 8 jobs"
measure "$s" rxsearch "$rx -c --no-progress -j 8 Exception $files/* >/dev/null" "$drop_files"
measure "$s" ripgrep "rg -l -j 8 Exception $files/* >/dev/null" "$drop_files"
measure "$s" "grep (xargs -P 8)" \
  "ls -d $files/* | xargs -P 8 -n 250 grep -l Exception >/dev/null" "$drop_files"

# The progress bar: drawn to standard error (here /dev/null) or not.
for pattern in Exception 'connection reset'; do
  if [[ $pattern == Exception ]]; then rxcase=-c; else rxcase=-i; fi
  s="progress, $gib file: «$pattern»"
  measure "$s" "rxsearch --no-progress" "$rx $rxcase --no-progress '$pattern' $big"
  measure "$s" "rxsearch -p" "$rx $rxcase -p '$pattern' $big 2>/dev/null"
done
echo "cli.sh: wrote $tsv" >&2
