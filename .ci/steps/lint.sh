#!/usr/bin/env bash
# Formatting and clang-tidy over the project's own sources.  Uses the
# compile commands of the test build (made by the README's test command).
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/install_consumer/')
clang-format --dry-run -Werror "${sources[@]}"
echo "lint: formatting clean (${#sources[@]} files)"
[ -f build/default/compile_commands.json ] || cmake --preset default >/dev/null
mapfile -t units < <(git ls-files 'classlib/*.cpp' 'RegularExpression/*.cpp' \
  'package/*.cpp' 'tools/*.cpp')
jobs=$(nproc)
printf '%s\n' "${units[@]}" |
  xargs -P "$jobs" -n 2 clang-tidy -p build/default --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null >build/tidy.log || {
    grep -E 'warning:|error:' build/tidy.log | sort -u | head -40
    echo "lint: clang-tidy found problems (build/tidy.log)"
    exit 1
  }
echo "lint: clang-tidy clean (${#units[@]} files)"
