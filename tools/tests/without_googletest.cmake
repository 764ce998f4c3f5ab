# Configures the suite where GoogleTest and Google Benchmark cannot be found:
# the configuration succeeds, says so, and holds every program and library
# but no test, fuzz target or benchmark.
#   cmake -DSOURCE=<source> -DWORK=<empty folder> -DGENERATOR=<generator> -P without_googletest.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the configuration failed:\n${output}")
endif()
if(NOT output MATCHES "GoogleTest not found")
  message(FATAL_ERROR "the configuration does not say that the tests are left out:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target help
  RESULT_VARIABLE result OUTPUT_VARIABLE targets ERROR_VARIABLE targets)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no target list:\n${targets}")
endif()
foreach(wanted Lintor Firmware launcher portsetup restart devlink x75port devlink_old x75port_old
               lintor-tester-emulator lintor-boot-emulator)
  if(NOT targets MATCHES "(^|\n)${wanted}: ")
    message(FATAL_ERROR "${wanted} is missing from the build")
  endif()
endforeach()
if(targets MATCHES "(^|\n)([A-Za-z0-9_-]*_tests|fuzz_[A-Za-z0-9_]*|[A-Za-z0-9_]*bench[A-Za-z0-9_]*|lintor_test_pch): ")
  message(FATAL_ERROR "${CMAKE_MATCH_2} is built without GoogleTest")
endif()
file(REMOVE_RECURSE ${WORK})
