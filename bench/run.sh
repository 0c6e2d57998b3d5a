#!/usr/bin/env bash
# The whole benchmark: installs what it needs (once), builds engine_bench
# and rxsearch in Release with every peer library found, runs the engine
# benchmark and the whole-process comparison (bench/cli.sh), and writes
# bench/RESULTS.md and bench/results.png.  About 12 to 18 minutes; the
# generated data (about 3 GiB) stays in bench/out/, which git ignores.
# Every workload runs, the classes counted apart (held out, unseen, fresh)
# included, unless a --filter or --only is given.
#
#   bench/run.sh [--no-install] [--no-cli] [engine_bench options...]
#       e.g. bench/run.sh --no-cli --filter=log --reps=3
#
# RX_BENCH_BUILD   build folder (default: build/bench, the bench preset's)
# RX_CLI_RUNS, RX_CLI_MIB, RX_CLI_FILES are passed to bench/cli.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RX_BENCH_BUILD:-$root/build/bench}
out=$root/bench/out
install=1
cli=1
args=()
for a in "$@"; do
  case $a in
    --no-install) install=0 ;;
    --no-cli) cli=0 ;;
    *) args+=("$a") ;;
  esac
done

# The peers, the tools to compare with and the chart's library, as Debian
# packages; installed only when one is missing.
packages=(cmake ninja-build g++ pkg-config libre2-dev libpcre2-dev libhyperscan-dev
  libboost-regex-dev python3-matplotlib ripgrep hyperfine time grep)
if [[ $install == 1 ]]; then
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "run.sh: installing ${missing[*]}" >&2
    if [[ $(id -u) != 0 ]]; then sudo=sudo; else sudo=; fi
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=900 "${missing[@]}" >/dev/null
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRX_BUILD_BENCH=ON \
  -DRX_BUILD_TESTS=OFF -DRX_BUILD_TOOLS=ON -DRX_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target engine_bench rxsearch -j "$(($(nproc) < 8 ? $(nproc) : 8))"
mkdir -p "$out"

"$build/bench/engine_bench" --out="$out/results.json" "${args[@]}"
if [[ $cli == 1 ]]; then
  RX_BENCH_BUILD=$build "$root/bench/cli.sh"
fi

# The chart wants matplotlib: take the first python3 that has it (a
# version manager's python3 may not see the system's packages).
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[[ -n $python ]] || { echo "run.sh: no python3 with matplotlib" >&2; exit 2; }
"$python" "$root/bench/report.py" "$out/results.json" "$out/cli.tsv" \
  "$root/bench/RESULTS.md" "$root/bench/results.png"
echo "run.sh: wrote bench/RESULTS.md and bench/results.png"
