# Shared build settings and helpers for every module.

add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

if(LINTOR_SANITIZE)
  string(REPLACE "," ";" _lintor_sanitizers "${LINTOR_SANITIZE}")
  foreach(_s IN LISTS _lintor_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
  # Reports need files and lines. The build type's own debug level stands
  # when it has one (the test command's sanitizer trees take -g1, line tables
  # only, which compile faster than full debug information).
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _lintor_config)
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_lintor_config}}" MATCHES "(^| )-g")
    add_compile_options(-g)
  endif()
endif()

# In the fuzz build every library gets the fuzzer's coverage instrumentation,
# so the fuzzers see the code they exercise, not only their own. The test
# programs' own objects (target property LINTOR_TEST_PROGRAM) go without: they
# are never fuzzed, and the instrumentation makes them compile a quarter
# slower.
if(LINTOR_BUILD_FUZZERS)
  add_compile_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:LINTOR_TEST_PROGRAM>>>:-fsanitize=fuzzer-no-link>")
endif()

# What the build instruments, told to the test programs for the few bounds it
# distorts (the compilers disagree on macros for it: clang defines no
# __SANITIZE_ADDRESS__):
#   LINTOR_SANITIZED_ALLOCATOR: AddressSanitizer or ThreadSanitizer hold freed
#     memory back, so resident growth says nothing about a leak;
#   LINTOR_COVERAGE_INSTRUMENTED: the fuzz build counts every edge and hooks
#     every comparison, which slows tight loops several times over;
#   LINTOR_FUNCTION_TYPES_EXPORTED: clang's check of indirect calls
#     (-fsanitize=function, part of "undefined") exports the type information
#     of the function types it checks from every shared library.
set(LINTOR_INSTRUMENTATION_DEFINITIONS "")
if(LINTOR_SANITIZE MATCHES "address|thread")
  list(APPEND LINTOR_INSTRUMENTATION_DEFINITIONS LINTOR_SANITIZED_ALLOCATOR)
endif()
if(LINTOR_BUILD_FUZZERS)
  list(APPEND LINTOR_INSTRUMENTATION_DEFINITIONS LINTOR_COVERAGE_INSTRUMENTED)
endif()
if(LINTOR_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND LINTOR_INSTRUMENTATION_DEFINITIONS LINTOR_FUNCTION_TYPES_EXPORTED)
endif()

# lintor_tests_subdirectory()
# Adds the folder "tests" of the calling module when the tests are built.
macro(lintor_tests_subdirectory)
  if(BUILD_TESTING)
    add_subdirectory(tests)
  endif()
endmacro()

# lintor_test_clock_hook(<target>)
# With LINTOR_TEST_CLOCK_HOOK, the shared library <target> exports the tests'
# clock hook; without it the library has no trace of it.
function(lintor_test_clock_hook target)
  if(LINTOR_TEST_CLOCK_HOOK)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/test_clock_hook.cpp)
  endif()
endfunction()

# The Qt headers most of the GUI's sources include, with what they pull in:
# parsing them costs GCC about 4 s of CPU a source, a precompiled copy a
# fraction of it. The main window's library, with most of the GUI's sources,
# takes them, and so do the test programs that link Qt (with GoogleTest's).
set(LINTOR_QT_PRECOMPILED_HEADERS
  <QApplication> <QCheckBox> <QColor> <QComboBox> <QDialog> <QDir> <QEvent> <QFileInfo>
  <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit> <QListWidget> <QMainWindow> <QObject>
  <QPainter> <QPointer> <QPushButton> <QRadioButton> <QSettings> <QStackedWidget>
  <QString> <QStringList> <QTabWidget> <QTableWidget> <QTimer> <QVBoxLayout> <QWidget>)

# lintor_test_targets()
# What every test program joins: the target of the threaded tests, and the
# precompiled headers, each compiled once by a small host program and reused
# by the tests: GoogleTest's, and for the programs that link Qt's Widgets
# GoogleTest's with Qt's Core, Gui and Widgets headers. GCC only: clang
# refuses a header precompiled with other definitions than the program's.
# GCC takes one as long as the header never looks at the definitions that
# differ: Qt's Core, Gui and Widgets headers look at none of the other Qt
# modules' QT_<module>_LIB macros, so one host serves every test program
# that links Qt's Widgets, whatever else it links. Qt's test headers stay
# out: they do look at those macros, and each test program defines its own
# QT_TESTCASE_BUILDDIR.
# A host takes the test programs' compile options: GCC refuses a header
# precompiled at another optimisation level.
function(lintor_test_targets)
  # Every test program that starts threads (labels "threaded" and
  # "qt-threaded"): the ThreadSanitizer tree builds this target alone.
  add_custom_target(lintor_threaded_tests)
  if(NOT LINTOR_PRECOMPILE_TEST_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  _lintor_precompiled_test_host(lintor_test_pch)
  # Qt's libraries make the programs that link them position-independent
  # code (-fPIC), which a header precompiled without it does not fit. Qt's
  # Gui headers look at QT_GUI_LIB, so the programs that link Qt without its
  # Widgets take GoogleTest's header alone.
  if(LINTOR_BUILD_GUI)
    _lintor_precompiled_test_host(lintor_qt_core_test_pch Qt6::Core)
    target_compile_options(lintor_qt_core_test_pch PRIVATE -fPIC)
    _lintor_precompiled_test_host(lintor_qt_test_pch Qt6::Widgets)
    target_compile_options(lintor_qt_test_pch PRIVATE -fPIC)
    target_precompile_headers(lintor_qt_test_pch PRIVATE ${LINTOR_QT_PRECOMPILED_HEADERS})
  endif()
endfunction()

# _lintor_precompiled_test_host(<name> [<libraries>...])
# A host program, never built whole, for the tests' precompiled GoogleTest
# header; compiled as the test programs are.
function(_lintor_precompiled_test_host name)
  add_executable(${name} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/precompiled_host.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  _lintor_test_program_options(${name})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# _lintor_test_program_options(<target>)
# What a test program's own objects compile with, on top of the build's flags.
function(_lintor_test_program_options target)
  set_target_properties(${target} PROPERTIES LINTOR_TEST_PROGRAM ON)
  target_compile_options(${target} PRIVATE ${LINTOR_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${target} PRIVATE ${LINTOR_INSTRUMENTATION_DEFINITIONS})
endfunction()

# _lintor_links_qt(<out> <library regex> <targets...>): whether any of the
# targets, or what they link, is a Qt library whose name matches the regex.
function(_lintor_links_qt out library)
  set(_pending ${ARGN})
  set(_seen "")
  set(_found FALSE)
  while(_pending AND NOT _found)
    list(POP_FRONT _pending _t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _t "${_t}")
    if(_t MATCHES "^Qt6::(${library})$")
      set(_found TRUE)
    elseif(TARGET ${_t} AND NOT _t IN_LIST _seen)
      list(APPEND _seen ${_t})
      get_target_property(_deps ${_t} INTERFACE_LINK_LIBRARIES)
      if(_deps)
        list(APPEND _pending ${_deps})
      endif()
      get_target_property(_type ${_t} TYPE)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(_deps ${_t} LINK_LIBRARIES)
        if(_deps)
          list(APPEND _pending ${_deps})
        endif()
      endif()
    endif()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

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
  _lintor_test_program_options(${name})
  if(TARGET lintor_test_pch)
    _lintor_links_qt(_qt_widgets "Widgets" ${T_LIBS})
    _lintor_links_qt(_qt ".*" ${T_LIBS})
    if(_qt_widgets)
      target_precompile_headers(${name} REUSE_FROM lintor_qt_test_pch)
    elseif(_qt)
      target_precompile_headers(${name} REUSE_FROM lintor_qt_core_test_pch)
    else()
      target_precompile_headers(${name} REUSE_FROM lintor_test_pch)
    endif()
  endif()
  if(T_LABELS MATCHES "threaded")
    add_dependencies(lintor_threaded_tests ${name})
  endif()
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
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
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
