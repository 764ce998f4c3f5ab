#!/usr/bin/env bash
# Builds the suite and starts the main program from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
program=build/program/Lintor
if [ ! -x "$program" ]; then
  echo "The main program is not part of this build yet: only the libraries and their tests are." >&2
  exit 1
fi
exec "$program" "$@"
