#!/usr/bin/env bash
# Builds the programs and starts the main program from its program folder:
#   run-lintor.sh [program arguments...]                  Lintor, build/program/Lintor
#   run-lintor.sh --emulator [program arguments...]       Lintor against the tester emulator
#   run-lintor.sh --firmware-emulator [program arguments...]
#                                                         the Firmware program against the
#                                                         boot-loader emulator
# With an emulator nothing of the user's changes (scripts/try-out.sh), and
# what the user made is kept below the folder this command was started in.
# The tree build/ is this command's alone: it is configured every time
# without the tests and without the tests' clock hook, whatever it held
# before, so `cmake --install build` gives a program folder fit to ship.
# The test command (scripts/test-all.sh) builds in trees of its own.
set -euo pipefail
started_in=$PWD
cd "$(dirname "$0")/.."
checkout=$PWD

try_out=""
case "${1:-}" in
  --emulator) try_out=lintor; shift ;;
  --firmware-emulator) try_out=firmware; shift ;;
esac

bash scripts/install-deps.sh --run-time
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DLINTOR_TEST_CLOCK_HOOK=OFF \
  -DLINTOR_BUILD_GUI=ON -DLINTOR_SANITIZE= -DLINTOR_BUILD_FUZZERS=OFF >/dev/null
echo "Building in build/: Lintor, Firmware and the tools, both library pairs and the two emulators;" \
     "no tests (scripts/test-all.sh builds and runs those in trees of its own)."
cmake --build build -j "$(nproc)"

if [ -n "$try_out" ]; then
  cd "$started_in"
  exec bash "$checkout/scripts/try-out.sh" "$checkout/build" "$try_out" "$@"
fi
exec build/program/Lintor "$@"
