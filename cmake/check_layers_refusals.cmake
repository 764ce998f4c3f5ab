# Runs check_layers.cmake over a fixture tree and passes when it refuses
# exactly the includes listed in <EXPECTED>, one fault a line, and takes
# every other include of the tree.
#   cmake -DEXPECTED=<file> -DROOT=... -DPREFIX=... -DLAYERS=... [the check's other settings]
#         -P check_layers_refusals.cmake
set(_settings "")
foreach(_name ROOT PREFIX LAYERS FIXTURES OUTSIDE APART APART_FROM)
  if(DEFINED ${_name})
    list(APPEND _settings "-D${_name}=${${_name}}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} ${_settings} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
  RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _errors)
if(_result EQUAL 0)
  message(FATAL_ERROR "The check took every include of ${ROOT}:\n${_output}")
endif()
string(REGEX MATCHALL "\n    [^\n]+" _found "${_errors}")
list(TRANSFORM _found REPLACE "^\n    " "")
file(STRINGS "${EXPECTED}" _expected)
list(SORT _found)
list(SORT _expected)
if(NOT _found STREQUAL _expected)
  list(JOIN _found "\n  " _found_text)
  list(JOIN _expected "\n  " _expected_text)
  message(FATAL_ERROR "The check refused\n  ${_found_text}\nand should have refused\n  ${_expected_text}\n${_errors}")
endif()
