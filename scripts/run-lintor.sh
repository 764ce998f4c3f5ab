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
# Until the hardware selection copies the chosen library pair into the
# program folder, the new pair is put there for it.
for lib in libdevlink.so libx75port.so; do
  cp -f "build/program/new_dlls/$lib" "build/program/$lib"
done
exec "$program" "$@"
