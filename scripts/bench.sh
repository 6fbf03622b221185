#!/usr/bin/env bash
# Runs every benchmark in bench/ (each bench/*.sh takes the build folder and prints its ratios).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
status=0
for b in "$(dirname "$0")"/../bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $(basename "$b" .sh)"
  bash "$b" "$build" || status=1
done
exit $status
