# Configures the suite where GoogleTest and Google Benchmark cannot be found:
# the configuration succeeds, says so, and holds every program and library
# but no test, fuzz target or benchmark.
#   cmake -DSOURCE=<source> -DWORK=<empty folder> -DGENERATOR=<generator> -P without_googletest.cmake
# The targets are read from CMake's file API (the code model), which every
# generator writes alike; a generator's own target list has a layout of its own.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(api ${WORK}/.cmake/api/v1)
file(WRITE ${api}/query/codemodel-v2 "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the configuration failed:\n${output}")
endif()
if(NOT output MATCHES "GoogleTest not found")
  message(FATAL_ERROR "the configuration does not say that the tests are left out:\n${output}")
endif()

file(GLOB index ${api}/reply/index-*.json)
if(NOT index)
  message(FATAL_ERROR "the configuration wrote no code model in ${api}/reply")
endif()
file(READ "${index}" index)
string(JSON codemodel GET "${index}" reply codemodel-v2 jsonFile)
file(READ ${api}/reply/${codemodel} codemodel)
string(JSON targetList GET "${codemodel}" configurations 0 targets)
string(JSON count LENGTH "${targetList}")
set(targets "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${targetList}" ${i} name)
  list(APPEND targets "${name}")
endforeach()

foreach(wanted Lintor Firmware launcher portsetup restart devlink x75port devlink_old x75port_old
               lintor-tester-emulator lintor-boot-emulator)
  if(NOT wanted IN_LIST targets)
    message(FATAL_ERROR "${wanted} is missing from the build")
  endif()
endforeach()
foreach(name IN LISTS targets)
  if(name MATCHES "^([A-Za-z0-9_-]*_tests|fuzz_[A-Za-z0-9_]*|[A-Za-z0-9_]*bench[A-Za-z0-9_]*|lintor_test_pch)$")
    message(FATAL_ERROR "${name} is built without GoogleTest")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
