#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build (with the GUI programs) and all its tests;
#   2. the libraries and their tests under AddressSanitizer + UndefinedBehaviorSanitizer
#      (clang);
#   3. the fuzz targets, from the same tree, each for a bounded time
#      (LINTOR_FUZZ_SECONDS, 20 s by default), one per core at a time;
#   4. every test with threads, those of the libraries and the Qt tests with
#      threads, under ThreadSanitizer in one tree.
# LINTOR_QUICK=1 runs step 1 only. Each step reports the CPU time it took.
# Its trees are its own: build-test, build-asan-fuzz and build-tsan (build/
# is the run command's, scripts/run-lintor.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${LINTOR_FUZZ_SECONDS:-20}

cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
step_cpu_start=0
step_name=""
step() {  # ends the running step with its CPU time and starts the next one (none without a name)
  # CPU (user + system) of the finished children so far; `times` must run in
  # this shell, not in a command substitution's.
  times >"$cpu_file"
  local now
  now=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); n += a[1] * 60 + a[2] } printf "%d", n }' "$cpu_file")
  [ -n "$step_name" ] && printf "=== CPU %s: %ds\n" "$step_name" "$((now - step_cpu_start))"
  step_cpu_start=$now step_name="$*"
  [ $# -gt 0 ] && printf "\n=== %s (at %ds) ===\n" "$*" "$SECONDS"
  return 0
}

# The sanitizer builds trade optimisation and debug detail for build time,
# and leave out the benchmarks.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
                 -DLINTOR_BUILD_BENCHMARKS=OFF)
# The test programs, which never ship, compile at the optimisation level
# that compiles fastest (GCC: -Og, faster than its -O0 too; clang: -O0); the
# libraries they test keep their tree's flags.
gcc_test_options=-DLINTOR_TEST_COMPILE_OPTIONS=-Og
clang_test_options=-DLINTOR_TEST_COMPILE_OPTIONS=-O0

configure() {  # <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@" >/dev/null
}
run_tests() {  # <dir> <ctest args...>
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 --no-tests=error "$@"
}

# The test trees give the shared libraries the tests' clock hook
# (LINTOR_TEST_CLOCK_HOOK, see README.md), so long waits are skipped.
test_clock=-DLINTOR_TEST_CLOCK_HOOK=ON

step "build"
# The normal tree compiles the code that ships at its optimisation, with line
# tables only (-g1): the level of debug information leaves the machine code
# as it is and saves Qt's sources a quarter to two fifths of their compile
# time. Its test programs take line tables only too.
configure build-test "$test_clock" "$gcc_test_options;-g1" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
cmake --build build-test -j "$jobs"
step "test"
run_tests build-test

[ "${LINTOR_QUICK:-0}" = 1 ] && { step; exit 0; }

# One clang tree for AddressSanitizer + UndefinedBehaviorSanitizer and the
# fuzz targets (libFuzzer needs clang): every library carries the fuzzer's
# coverage instrumentation and compiles once for both steps; the test
# programs, never fuzzed, go without it.
step "AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets: build"
configure build-asan-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${sanitizer_flags[@]}" \
  "$test_clock" "$clang_test_options" -DLINTOR_BUILD_GUI=OFF -DLINTOR_BUILD_FUZZERS=ON -DLINTOR_SANITIZE=address,undefined
cmake --build build-asan-fuzz -j "$jobs"
step "AddressSanitizer + UndefinedBehaviorSanitizer: test"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan-fuzz
step "fuzz targets: run (${fuzz_seconds}s each)"
bash scripts/run-fuzzers.sh build-asan-fuzz "$fuzz_seconds" "$jobs"

# One tree for every test with threads (labels threaded and qt-threaded);
# only those test programs and what they load are built.
step "ThreadSanitizer: build"
configure build-tsan "${sanitizer_flags[@]}" "$test_clock" "$gcc_test_options" -DLINTOR_BUILD_GUI=ON -DLINTOR_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target lintor_threaded_tests
step "ThreadSanitizer: test"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/testing/tsan/qt.supp" QT_QPA_PLATFORM=offscreen \
  run_tests build-tsan -L threaded
step
echo "all done in ${SECONDS}s"
