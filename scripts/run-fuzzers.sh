#!/usr/bin/env bash
# Runs every fuzz_* program below <build dir> for <seconds>, each starting from
# its seed folder <module>/tests/fuzz/<name>/ when there is one.
set -euo pipefail
build=${1:?build dir}
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)

found=0
while IFS= read -r fuzzer; do
  found=1
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds=$(find "$root" -path "$root/build*" -prune -o -type d -path "*/tests/fuzz/$name" -print | head -n 1)
  echo "--- $name"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$work" ${seeds:+"$seeds"} 2>&1 | tail -n 12
  rm -rf "$work"
done < <(find "$build" -type f -executable -name 'fuzz_*' | sort)
[ "$found" = 1 ] || echo "no fuzz targets yet"
