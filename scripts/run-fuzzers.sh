#!/usr/bin/env bash
# Runs every fuzz_* program below <build dir> for <seconds>, each starting from
# its seed folder <module>/tests/fuzz/<name>/ when there is one, <parallel>
# at a time (1 by default). Each program's summary prints in one piece when it
# ends; the script fails when any program fails.
set -euo pipefail
build=${1:?build dir}
seconds=${2:-30}
parallel=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
export root seconds

run_one() {  # <fuzzer>
  local fuzzer=$1 name work seeds log status=0
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  log=$(mktemp)
  seeds=$(find "$root" -path "$root/build*" -prune -o -type d -path "*/tests/fuzz/$name" -print | head -n 1)
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$work" ${seeds:+"$seeds"} >"$log" 2>&1 || status=$?
  printf -- '--- %s\n%s\n' "$name" "$(tail -n 12 "$log")"
  rm -rf "$work" "$log"
  return "$status"
}
export -f run_one

fuzzers=$(find "$build" -type f -executable -name 'fuzz_*' | sort)
[ -n "$fuzzers" ] || { echo "no fuzz targets yet"; exit 0; }
printf '%s\n' "$fuzzers" | xargs -d '\n' -P "$parallel" -I{} bash -c 'run_one "$1"' _ {}
