#!/usr/bin/env bash
# Searches a sparse file of 4.5 GiB with the release rxsearch: the match past
# 4 GiB must come at its exact position, in memory below 64 MiB.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tests/big_file_check.sh 4G+512M
