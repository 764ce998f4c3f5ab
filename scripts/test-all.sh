#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build (with the GUI programs) and all its tests;
#   2. the libraries and their tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the threaded tests under ThreadSanitizer;
#   4. the Qt tests with threads (label qt-threaded) under ThreadSanitizer;
#   5. the fuzz targets, each for a bounded time (LINTOR_FUZZ_SECONDS, 20 s by default).
# LINTOR_QUICK=1 runs step 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${LINTOR_FUZZ_SECONDS:-20}

step() { printf "\n=== %s (at %ds) ===\n" "$*" "$SECONDS"; }

# The sanitizer builds trade optimisation and debug detail for build time.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
                 -DLINTOR_BUILD_GUI=OFF -DLINTOR_BUILD_BENCHMARKS=OFF)

build_and_test() {  # <dir> <ctest args...> -- <cmake args...>
  local dir=$1; shift
  local ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${ctest_args[@]}"
}

step "build and test"
build_and_test build --

[ "${LINTOR_QUICK:-0}" = 1 ] && exit 0

step "AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test build-asan -- "${sanitizer_flags[@]}" -DLINTOR_SANITIZE=address,undefined

step "ThreadSanitizer (threaded tests)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build_and_test build-tsan -L threaded -- "${sanitizer_flags[@]}" -DLINTOR_SANITIZE=thread

step "ThreadSanitizer (Qt tests with threads)"
# Only those tests are built. The later -DLINTOR_BUILD_GUI=ON overrides the
# sanitizer builds' OFF.
cmake -S . -B build-tsan-qt -G Ninja "${sanitizer_flags[@]}" -DLINTOR_BUILD_GUI=ON -DLINTOR_SANITIZE=thread >/dev/null
cmake --build build-tsan-qt -j "$jobs" --target lintor_qt_threaded_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build-tsan-qt --output-on-failure -j "$jobs" --timeout 300 -L qt-threaded --no-tests=error

step "fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja "${sanitizer_flags[@]}" -DLINTOR_BUILD_FUZZERS=ON \
  -DLINTOR_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz -j "$jobs" --target lintor_fuzzers
bash scripts/run-fuzzers.sh build-fuzz "$fuzz_seconds"
echo "all done in ${SECONDS}s"
