#!/usr/bin/env bash
# The damaged-package sweep: runs rxdesigner on every cut of a package file
# (every length from 0 to its size - 1, or every STEP-th) and on FLIPS copies
# with one random byte changed, and checks that each ends with status 2 and
# one line "rxdesigner: 'FILE' ..." on standard error, never with a signal.
#
#   package/sweep_damaged.sh RXDESIGNER PACKAGE [FLIPS=1000] [STEP=1] [JOBS=4]
#
# Prints the counts by exit status and by kind of error; exits 1 when any
# run broke the rule.
set -euo pipefail
designer=$1 package=$2 flips=${3:-1000} step=${4:-1} jobs=${5:-4}
size=$(stat -c %s "$package")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One worker: the cases "cut N" and "flip SEED" read from standard input.
worker() {
  local designer=$1 package=$2 size=$3 work=$4 id=$BASHPID
  local file="$work/damaged-$id.so" err="$work/err-$id"
  while read -r kind n; do
    if [ "$kind" = cut ]; then
      head -c "$n" "$package" >"$file"
    else
      cp "$package" "$file"
      local at=$(( (n * 2654435761) % size )) value=$(( (n * 40503) % 255 + 1 ))
      local old
      old=$(od -An -tu1 -j "$at" -N1 "$package" | tr -d ' ')
      printf "$(printf '\\%03o' $(( old ^ value )))" |
        dd of="$file" bs=1 seek="$at" count=1 conv=notrunc status=none
    fi
    set +e
    "$designer" "$file" >/dev/null 2>"$err"
    local status=$?
    set -e
    local message lines kindof
    message=$(<"$err")
    lines=1  # $(<...) drops the last newline: any other one is a second line
    [ -n "$message" ] || lines=0
    [[ $message != *$'\n'* ]] || lines=2
    if [[ $message =~ ^rxdesigner:\ \'[^\']*\'\ (is\ [a-z\ ]*): ]]; then
      kindof=${BASH_REMATCH[1]}
    else
      kindof="OTHER: ${message:0:120}"
    fi
    echo "$status|$lines|$kindof|$kind $n"
  done
}
export -f worker

{
  for ((n = 0; n < size; n += step)); do echo "cut $n"; done
  for ((i = 1; i <= flips; ++i)); do echo "flip $i"; done
} | split -n r/"$jobs" --filter="bash -c 'worker \"$designer\" \"$package\" $size \"$work\"'" \
  >"$work/results"

cuts=$(grep -c '|cut ' "$work/results" || true)
flipped=$(grep -c '|flip ' "$work/results" || true)
echo "sweep: $package, $size bytes: $cuts cuts (every ${step}), $flipped flipped copies"
echo "sweep: by exit status:"
cut -d'|' -f1 "$work/results" | sort | uniq -c | sed 's/^/  /'
echo "sweep: by error:"
cut -d'|' -f3 "$work/results" | sort | uniq -c | sort -rn | sed 's/^/  /'
bad=$(awk -F'|' '$1 != 2 || $2 != 1 || $3 ~ /^OTHER/' "$work/results")
if [ -n "$bad" ]; then
  echo "sweep: FAILED:"
  echo "$bad" | head -20
  exit 1
fi
echo "sweep: every run ended with status 2 and one line naming the file"
