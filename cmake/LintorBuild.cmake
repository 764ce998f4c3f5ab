# Shared build settings and helpers for every module.

add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

if(LINTOR_SANITIZE)
  string(REPLACE "," ";" _lintor_sanitizers "${LINTOR_SANITIZE}")
  foreach(_s IN LISTS _lintor_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all -g)
endif()

# In the fuzz build every library gets the fuzzer's coverage instrumentation,
# so the fuzzers see the code they exercise, not only their own.
if(LINTOR_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Seconds a test case may run unless its program says otherwise: a wait that
# regresses fails here instead of running into the test command's outer bound.
set(LINTOR_TEST_TIMEOUT 30)

# lintor_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                 [ENVIRONMENT <VAR=value>] [TIMEOUT <seconds>])
# One GoogleTest program, registered with CTest case by case.
# Label "threaded" marks tests that the ThreadSanitizer run repeats.
# ENVIRONMENT is set for every case (widget tests: QT_QPA_PLATFORM=offscreen).
# LABELS and ENVIRONMENT take one value each: test discovery splits a list
# into separate properties.
# TIMEOUT bounds each case (LINTOR_TEST_TIMEOUT by default); give a program
# more only when its cases need it, with room for the sanitizer builds.
function(lintor_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${LINTOR_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  include(GoogleTest)
  # An empty value would be dropped and shift the next property into its place.
  set(_props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND _props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${_props} DISCOVERY_TIMEOUT 30)
endfunction()

# lintor_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target; built only with LINTOR_BUILD_FUZZERS under clang.
# Name it fuzz_<what>: scripts/run-fuzzers.sh runs every fuzz_* program it finds.
function(lintor_add_fuzzer name)
  if(NOT LINTOR_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(lintor_fuzzers ${name})
endfunction()

# lintor_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program: run by hand, never as a test.
function(lintor_add_benchmark name)
  if(NOT LINTOR_BUILD_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

add_custom_target(lintor_fuzzers)

# lintor_add_c_header_test(<name> <header>)
# A library's public header is a C contract: it must compile as C11 on its
# own, pedantic and without a warning.
function(lintor_add_c_header_test name header)
  add_test(NAME ${name}
    COMMAND ${CMAKE_C_COMPILER} -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only -x c
            -I${PROJECT_SOURCE_DIR} -include ${header} /dev/null)
endfunction()
